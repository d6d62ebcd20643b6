#include "common/OnePassPng.h"
#include "image/ImageError.h"
#include "image/PngCodec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <bit>
#include <random>
#include <set>
#include <vector>

namespace {

/// Like a cut-out of a photograph: colours with noise, opaque in the middle, clear at the sides and soft
/// between, with runs of the same bytes where it is clear. Its stripes change along the rows, down the
/// columns, along both, with coarse noise, and not at all, so that libpng chooses every filter somewhere.
template <class Image>
Image cutOutLike(int width, int height, unsigned seed = 1)
{
    using Channel = typename gil::channel_type<Image>::type;
    constexpr double top = std::numeric_limits<Channel>::max();
    constexpr int stripeRows = 40;
    constexpr int stripes = 5;
    std::minstd_rand random(seed);
    std::uniform_int_distribution<int> fineNoise(-3, 3);
    std::uniform_int_distribution<int> coarseNoise(-40, 40);
    Image image(width, height);
    const auto view = gil::view(image);
    for (int y = 0; y < height; ++y) {
        const int stripe = y / stripeRows % stripes;
        for (int x = 0; x < width; ++x) {
            const double across = width > 1 ? double(x) / (width - 1) : 0.5;
            const double alpha = stripe == 3   ? 1
                                 : stripe == 4 ? 0
                                               : std::clamp(1.5 - 4 * std::abs(across - 0.5), 0.0, 1.0);
            auto& pixel = view(x, y);
            for (int channel = 0; channel < 3; ++channel) {
                const double wave = 7.0 + channel * 3;
                const double smooth = stripe == 0   ? 0.5 + 0.4 * std::sin(x / wave)
                                      : stripe == 1 ? 0.5 + 0.4 * std::sin(y / wave)
                                      : stripe == 2 ? 0.5 + 0.4 * std::sin((x + y) / wave)
                                                    : 0.5 + 0.2 * std::sin(x / 40.0) * std::sin(y / 40.0);
                // Deep pictures have noise below the steps of shallow ones.
                const double grain = (stripe == 3 ? coarseNoise(random) : fineNoise(random)) +
                                     (top > 255 ? fineNoise(random) / 8.0 : 0);
                const double value = alpha > 0 ? smooth * top + grain * top / 255 : 0;
                pixel[channel] = Channel(std::clamp(value, 0.0, top));
            }
            pixel[3] = Channel(alpha * top);
        }
    }
    return image;
}

QByteArray written(const auto& view, PngPacking packing, PngBands bands = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writePng(buffer, view, packing, {}, bands);
    return buffer.data();
}

/// libpng's own write in one pass, as the writer was before it shared out its work.
template <class View>
QByteArray writtenByLibpng(const View& view, PngPacking packing)
{
    QByteArray bytes;
    const auto append = [&](const char* data, std::size_t count) { bytes.append(data, qsizetype(count)); };
    writePngInOnePass(view, packing, append);
    return bytes;
}

/// The chunks' types in order, with all the IDAT data joined.
struct Chunks {
    std::vector<QByteArray> types;
    QByteArray pixels;
};

Chunks chunksOf(const QByteArray& png)
{
    Chunks chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        if (chunks.types.empty() || chunks.types.back() != type)
            chunks.types.push_back(type);
        if (type == "IDAT")
            chunks.pixels += png.mid(at + 8, length);
        at += 12 + length;
    }
    return chunks;
}

/// The filtered rows that the zlib stream holds; empty where it does not inflate, or its checksum is wrong.
QByteArray inflated(const QByteArray& deflated)
{
    QByteArray rows(1 << 16, Qt::Uninitialized);
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
    z.avail_in = uInt(deflated.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (qsizetype(z.total_out) == rows.size())
            rows.resize(rows.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(rows.data()) + z.total_out;
        z.avail_out = uInt(rows.size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
    }
    rows.resize(status == Z_STREAM_END && z.avail_in == 0 ? qsizetype(z.total_out) : 0);
    inflateEnd(&z);
    return rows;
}

std::set<char> filtersOf(const QByteArray& rows, qsizetype rowBytes)
{
    std::set<char> filters;
    for (qsizetype at = 0; at < rows.size(); at += rowBytes)
        filters.insert(rows[at]);
    return filters;
}

template <class Image>
bool readBackByLibpng(const QByteArray& png, const Image& expected)
{
    QByteArray bytes = png;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PngReader reader(buffer);
    if constexpr (bitsPerChannel<Image> == 16) {
        return gil::equal_pixels(gil::const_view(reader.read16()), gil::const_view(expected));
    } else {
        Image read(expected.width(), expected.height());
        reader.read8(gil::view(read));
        return gil::equal_pixels(gil::const_view(read), gil::const_view(expected));
    }
}

/// Through the toolkit's reader, which knows nothing of our layout: straight alpha, red first.
template <class Image>
bool readBackByToolkit(const QByteArray& png, const Image& expected)
{
    QByteArray bytes = png;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    const QImage read = reader.read();
    const auto view = gil::const_view(expected);
    if (read.size() != sizeOf(view))
        return false;
    for (int y = 0; y < read.height(); ++y) {
        for (int x = 0; x < read.width(); ++x) {
            const auto& pixel = view(x, y);
            const std::array<int, 4> want{int(pixel[0]), int(pixel[1]), int(pixel[2]), int(pixel[3])};
            std::array<int, 4> got{};
            if constexpr (bitsPerChannel<Image> == 16) {
                const QRgba64 colour = reinterpret_cast<const QRgba64*>(read.constScanLine(y))[x];
                got = {colour.blue(), colour.green(), colour.red(), colour.alpha()};
            } else {
                const QRgb colour = reinterpret_cast<const QRgb*>(read.constScanLine(y))[x];
                got = {qBlue(colour), qGreen(colour), qRed(colour), qAlpha(colour)};
            }
            if (got != want)
                return false;
        }
    }
    return read.format() == (bitsPerChannel<Image> == 16 ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
}

struct Shape {
    int width;
    int height;
    int bandRows;
    const char* what;
};

template <class Image>
void checkRoundTrips(const Shape& shape)
{
    Image image = cutOutLike<Image>(shape.width, shape.height);
    const auto view = gil::view(image);
    for (const PngPacking packing : {PngPacking::Thorough, PngPacking::Quick}) {
        for (const int helpers : {0, 3}) {
            SCOPED_TRACE(testing::Message() << (packing == PngPacking::Quick ? "quick" : "thorough") << ", "
                                            << helpers << " helpers");
            const QByteArray ours = written(view, packing, {shape.bandRows, helpers});
            const QByteArray libpngs = writtenByLibpng(view, packing);
            const Chunks ourChunks = chunksOf(ours);
            const Chunks itsChunks = chunksOf(libpngs);
            EXPECT_EQ(ourChunks.types, itsChunks.types);
            EXPECT_EQ(ours.first(33), libpngs.first(33)) << "the signature and the header";
            const QByteArray rows = inflated(ourChunks.pixels);
            EXPECT_FALSE(rows.isEmpty());
            EXPECT_TRUE(rows == inflated(itsChunks.pixels)) << "each row filtered as libpng filters it";
            EXPECT_TRUE(readBackByLibpng(ours, image));
            EXPECT_TRUE(readBackByToolkit(ours, image));
        }
    }
}

} // namespace

// Small pictures in bands of few rows cross many band boundaries: every band but the first is primed with
// the rows before it, from bands before the one before it where the rows are short.
TEST(PngWriter, RoundTripsAcrossBandsGiveLibpngsRowsAndPixels)
{
    const Shape shapes[] = {
        {1, 1, 1, "one pixel"},
        {1, 37, 5, "one column"},
        {37, 1, 1, "one row"},
        {13, 9, 8, "one band and one row"},
        {31, 20, 3, "odd width, bands of three rows"},
        {250, 70, 4, "priming longer than a band"},
        {2001, 9, 2, "rows longer than the priming"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        {
            SCOPED_TRACE("8 bits");
            checkRoundTrips<gil::bgra8_image_t>(shape);
        }
        {
            SCOPED_TRACE("16 bits");
            checkRoundTrips<gil::bgra16_image_t>(shape);
        }
    }
}

// With bands of the size chosen for a photograph, the file is no more than a hundredth larger than libpng's.
TEST(PngWriter, FilesOfManyBandsAreHardlyLargerThanLibpngs)
{
    const auto check = [](auto image, qsizetype rowBytes) {
        SCOPED_TRACE(testing::Message() << rowBytes << " bytes a row");
        const auto view = gil::view(image);
        for (const PngPacking packing : {PngPacking::Thorough, PngPacking::Quick}) {
            SCOPED_TRACE(packing == PngPacking::Quick ? "quick" : "thorough");
            const QByteArray ours = written(view, packing);
            const QByteArray libpngs = writtenByLibpng(view, packing);
            const QByteArray rows = inflated(chunksOf(libpngs).pixels);
            ASSERT_TRUE(rows == inflated(chunksOf(ours).pixels));
            // More than one band, and rows that libpng filters in every way.
            EXPECT_GT(rows.size(), 3 << 20);
            if (packing == PngPacking::Thorough) {
                EXPECT_EQ(filtersOf(rows, rowBytes).size(), 5u);
            }
            EXPECT_LE(ours.size(), libpngs.size() * 1.01);
            EXPECT_TRUE(readBackByLibpng(ours, image));
        }
    };
    check(cutOutLike<gil::bgra8_image_t>(1201, 800), 1 + 1201 * 4);
    check(cutOutLike<gil::bgra16_image_t>(701, 600), 1 + 701 * 8);
}

TEST(PngWriter, APictureThatLibpngRefusesIsAnImageErrorWithNothingWritten)
{
    // As libpng's limits for the whole picture, although it is given bands of a few rows.
    for (const auto& [width, height] : {std::pair{0, 5}, {5, 0}, {1'000'001, 1}, {1, 1'000'001}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        std::vector<gil::bgra8_pixel_t> pixels(std::size_t(width) * height);
        const auto view = gil::interleaved_view(width, height, pixels.data(), width * sizeof pixels[0]);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(writePng(buffer, view, PngPacking::Thorough, {}, {0, 3}), ImageError);
        EXPECT_EQ(buffer.size(), 0);
    }
}

namespace {

/// Takes so many bytes, and then no more.
class ShortDevice : public QIODevice {
public:
    explicit ShortDevice(qint64 room) : room_(room) { open(WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        if (length > room_)
            return -1;
        room_ -= length;
        return length;
    }

private:
    qint64 room_;
};

} // namespace

TEST(PngWriter, ADeviceThatTakesTooLittleIsAnImageError)
{
    auto image = cutOutLike<gil::bgra8_image_t>(300, 200);
    const auto view = gil::view(image);
    const qint64 size = written(view, PngPacking::Thorough, {7, 3}).size();
    for (const qint64 room : {qint64(0), qint64(40), size / 2, size - 1}) {
        SCOPED_TRACE(room);
        ShortDevice device(room);
        EXPECT_THROW(writePng(device, view, PngPacking::Thorough, {}, {7, 3}), ImageError);
    }
    ShortDevice enough(size);
    EXPECT_NO_THROW(writePng(enough, view, PngPacking::Thorough, {}, {7, 3}));
}

// However many threads pack the bands, and however many of them give way, the file is the same to the byte.
TEST(PngWriter, TheBytesAreTheSameOnOneThreadAndOnMany)
{
    const auto check = [](auto image, int bandRows) {
        const auto view = gil::view(image);
        for (const auto& [packing, independent] : {std::pair{PngPacking::Thorough, false},
                                                   {PngPacking::Quick, false},
                                                   {PngPacking::Quick, true}}) {
            SCOPED_TRACE(testing::Message() << (packing == PngPacking::Quick ? "quick" : "thorough")
                                            << (independent ? ", independent bands" : ""));
            const QByteArray alone = written(view, packing, {bandRows, 0, independent});
            for (const int helpers : {1, 3, 15}) {
                SCOPED_TRACE(testing::Message() << helpers << " helpers");
                EXPECT_TRUE(written(view, packing, {bandRows, helpers, independent}) == alone);
            }
        }
    };
    check(cutOutLike<gil::bgra8_image_t>(301, 200), 7);
    check(cutOutLike<gil::bgra16_image_t>(150, 120), 5);
    check(cutOutLike<gil::bgra8_image_t>(1201, 800), 0);
}
