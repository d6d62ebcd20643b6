/*
 * Holds the TIFF writer to what libtiff itself makes of the same pixels. A patterned picture goes
 * once through the writer, into memory, and once through plain scanline calls of the library, into
 * a temporary file. Both results are then decoded into their packing tags and strips and compared,
 * over several codecs, two orientations and several sizes of band. Two more tests give the writer
 * a device that runs out of room, and collect the shares of progress that it reports.
 */
#include "image/ImageError.h"
#include "image/StoredOrientation.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <vector>

namespace {

/// Runs of the same colour broken by noise, so that every codec finds something to pack and something not.
template <class Image>
Image patchy(int width, int height)
{
    using Channel = typename gil::channel_type<Image>::type;
    // The fixed seed gives the same pixels at every call, so a mismatch can be reproduced.
    std::minstd_rand random(7);
    // Drawn as int, because the standard does not allow this distribution an 8-bit type; each draw
    // is narrowed to the channel afterwards.
    std::uniform_int_distribution<int> noise(0, int(std::numeric_limits<Channel>::max()));
    Image image(width, height);
    const auto view = gil::view(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks are 16 pixels wide and 8 rows high. Block (0, 0) has the sum 0 and is noise;
            // block (1, 0) has the sum 1 and is flat at 997, which an 8-bit channel keeps as 229.
            for (int channel = 0; channel < 4; ++channel)
                view(x, y)[channel] = Channel((x / 16 + y / 8) % 3 == 0 ? noise(random) : (x / 16) * 997);
        }
    }
    return image;
}

/// The library by itself, row by row, with the fields that the writer gives its files, the pixels turned
/// as they are stored.
template <class View>
QByteArray writtenByLibraryAlone(const View& view, int orientation, TiffPacking packing)
{
    using Channel = typename gil::channel_type<View>::type;
    const StoredOrientation stored(orientation);
    const QSize upright(int(view.width()), int(view.height()));
    // The size of the stored rows, while the view stays upright: with ORIENTATION_RIGHTTOP, 300 x
    // 70 pixels are stored as 70 x 300.
    const QSize size = stored.otherSize(upright);
    const QTemporaryDir folder;
    const QByteArray path = folder.filePath("alone.tif").toLocal8Bit();
    TIFF* tiff = TIFFOpen(path.constData(), "w");
    if (!tiff)
        return {};
    const std::uint16_t straightAlpha = EXTRASAMPLE_UNASSALPHA;
    // The codec comes first, since libtiff knows the predictor's tag only once a codec that has
    // one is chosen. PackBits has none, hence the condition below.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, packing.compression);
    if (packing.predictor != PREDICTOR_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, packing.predictor);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, size.width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, size.height());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, int(8 * sizeof(Channel)));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &straightAlpha);
    // The default is worked out from the width, depth and samples set above, so it must be asked
    // for after them. A row of 300 pixels at 8 bits takes 1200 bytes, and the library's target of
    // 8192 bytes gives 6 rows a strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    std::vector<Channel> line(std::size_t(size.width()) * 4);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The loops run over stored positions, and each one looks up the upright pixel that
            // belongs there.
            const QPoint shown = stored.uprightOf({x, y}, upright);
            const auto& pixel = view(shown.x(), shown.y());
            // The view holds blue, green, red, alpha and the file wants red, green, blue, alpha:
            // sample 0 takes channel 2, sample 2 takes channel 0, and alpha stays at 3.
            for (int sample = 0; sample < 4; ++sample)
                line[std::size_t(x) * 4 + sample] = pixel[sample < 3 ? 2 - sample : 3];
        }
        // Horizontal differencing may overwrite the row in place, so the line has to be filled
        // anew for each y, as it is above.
        TIFFWriteScanline(tiff, line.data(), std::uint32_t(y), 0);
    }
    // Closing writes out what is still held back and the directory, so the file can be read only
    // after it.
    TIFFClose(tiff);
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The file's tags of packing, and each strip decoded.
struct Decoded {
    int compression = 0;
    int predictor = 0;
    std::vector<QByteArray> strips;

    bool operator==(const Decoded&) const = default;
};

Decoded decoded(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto read = [](thandle_t device, void* data, tmsize_t count) {
        return tmsize_t(static_cast<QBuffer*>(device)->read(static_cast<char*>(data), count));
    };
    // Offsets arrive unsigned; the cast to qint64 gives a backward step its sign again. A refused
    // seek is answered with -1.
    const auto seek = [](thandle_t device, toff_t offset, int whence) {
        auto& buffer = *static_cast<QBuffer*>(device);
        const qint64 origin = whence == SEEK_CUR ? buffer.pos() : whence == SEEK_END ? buffer.size() : 0;
        return buffer.seek(origin + qint64(offset)) ? toff_t(buffer.pos()) : toff_t(-1);
    };
    // The writing callback accepts nothing, and the closing one leaves the buffer alone, since it
    // belongs to this function.
    TIFF* tiff = TIFFClientOpen(
        "written", "r", &buffer, read, [](thandle_t, void*, tmsize_t) { return tmsize_t(0); }, seek,
        [](thandle_t) { return 0; },
        [](thandle_t device) { return toff_t(static_cast<QBuffer*>(device)->size()); }, nullptr, nullptr);
    Decoded result;
    // A file that does not open gives an empty result, and two of those would be equal; the test's
    // checks on the number of strips rule that out.
    if (!tiff)
        return result;
    std::uint16_t compression = 0;
    std::uint16_t predictor = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor);
    result.compression = compression;
    result.predictor = predictor;
    for (std::uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
        // Room for a full strip. The last one may decode to less, as 70 rows in strips of 6 leave
        // 4, and is cut to what was got.
        QByteArray samples(qsizetype(TIFFStripSize(tiff)), '\0');
        const tmsize_t got = TIFFReadEncodedStrip(tiff, strip, samples.data(), samples.size());
        // A strip that fails keeps its place as an empty array, so that the strips after it still
        // meet their counterparts.
        result.strips.push_back(got < 0 ? QByteArray() : samples.first(got));
    }
    TIFFClose(tiff);
    return result;
}

template <class View>
QByteArray writtenByUs(const View& view, int orientation, TiffPacking packing, TiffBands bands)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeTiff(buffer, view, orientation, packing, {}, bands);
    return buffer.data();
}

/// Takes a few bytes, and then no more.
class FillingDevice : public QBuffer {
public:
    explicit FillingDevice(qint64 room) : room_(room) {}

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        // A write that would pass the limit is refused whole. The position counts and not the sum
        // of bytes, so overwriting earlier bytes needs no new room.
        if (pos() + length > room_)
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    qint64 room_;
};

} // namespace

// Strips packed side by side, in bands of any size, decode to the very samples of the library's file alone,
// strip by strip. Where the codec packs a whole strip as it packs its rows, the files are the same.
TEST(TiffWriter, StripsPackedSideBySideMakeTheLibrarysOwnFile)
{
    auto shallow = patchy<gil::bgra8_image_t>(300, 70);
    auto deep = patchy<gil::bgra16_image_t>(300, 70);
    const TiffPacking packings[] = {
        {COMPRESSION_LZW, PREDICTOR_HORIZONTAL},           {COMPRESSION_LZW, PREDICTOR_NONE},
        {COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL}, {COMPRESSION_PACKBITS, PREDICTOR_NONE},
        {COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL},          {COMPRESSION_LZMA, PREDICTOR_HORIZONTAL},
    };
    // Strips a band, then helpers. The 12 strips of the upright shallow picture make twelve bands
    // with {1, 3}, and bands of 5, 5 and 2 with {5, 2}.
    const TiffBands bandings[] = {{1, 3}, {5, 2}, {0, 0}, {0, -1}};
    for (const TiffPacking packing : packings) {
        if (writablePacking(packing) != packing)
            continue; // a codec that this library was built without
        for (const int orientation : {ORIENTATION_TOPLEFT, ORIENTATION_RIGHTTOP}) {
            const QByteArray shallowAlone =
                writtenByLibraryAlone(gil::const_view(shallow), orientation, packing);
            const QByteArray deepAlone = writtenByLibraryAlone(gil::const_view(deep), orientation, packing);
            // Enough strips to fill several bands: 12 upright and 11 turned at 8 bits, 24 and 22
            // at 16 bits.
            ASSERT_GT(decoded(shallowAlone).strips.size(), 10u);
            ASSERT_GT(decoded(deepAlone).strips.size(), 20u);
            for (const TiffBands bands : bandings) {
                SCOPED_TRACE(testing::Message()
                             << "compression " << packing.compression << ", predictor " << packing.predictor
                             << ", orientation " << orientation << ", " << bands.strips
                             << " strips a band on " << bands.helpers << " helpers");
                const QByteArray shallowOurs = writtenByUs(gil::view(shallow), orientation, packing, bands);
                const QByteArray deepOurs = writtenByUs(gil::view(deep), orientation, packing, bands);
                EXPECT_EQ(decoded(shallowOurs), decoded(shallowAlone));
                EXPECT_EQ(decoded(deepOurs), decoded(deepAlone));
                if (packing.compression == COMPRESSION_LZW || packing.compression == COMPRESSION_PACKBITS) {
                    EXPECT_EQ(shallowOurs, shallowAlone);
                    EXPECT_EQ(deepOurs, deepAlone);
                }
            }
        }
    }
}

TEST(TiffWriter, ADeviceThatFillsUpWhileStripsArePackedIsAnImageError)
{
    auto image = patchy<gil::bgra16_image_t>(300, 70);
    // Measured with the same picture, packing and bands as below, so that the rooms derived from
    // it fall inside the file.
    const qsizetype whole =
        writtenByUs(gil::view(image), 1, {COMPRESSION_LZW, PREDICTOR_HORIZONTAL}, {1, 3}).size();
    // No room at all, just the 8 bytes of a classic TIFF header, half of the file, and one byte
    // too few.
    for (const qint64 room : {qint64(0), qint64(8), whole / 2, whole - 1}) {
        SCOPED_TRACE(testing::Message() << room << " bytes of room");
        FillingDevice device(room);
        device.open(QIODevice::WriteOnly);
        // The error has to reach the calling thread, even though helpers take part in the packing.
        EXPECT_THROW(
            writeTiff(device, gil::view(image), 1, {COMPRESSION_LZW, PREDICTOR_HORIZONTAL}, {}, {1, 3}),
            ImageError);
    }
}

TEST(TiffWriter, BandsOfStripsTellAShareThatGrowsToOne)
{
    auto image = patchy<gil::bgra8_image_t>(300, 70);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::vector<double> shares;
    writeTiff(buffer, gil::view(image), 1, {COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
              [&](double share) { shares.push_back(share); }, {1, 2});
    // Twelve strips of six rows, and a hundredth of the rows is less than one.
    ASSERT_EQ(shares.size(), 12u);
    EXPECT_EQ(shares.back(), 1.0);
    // Strictly growing: a share told twice would fail as well.
    for (std::size_t i = 1; i < shares.size(); ++i)
        EXPECT_LT(shares[i - 1], shares[i]);
}
