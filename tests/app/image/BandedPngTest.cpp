/*
 * Packs generated pictures into PNGs whose rows are deflated in bands, reads them back through the
 * band reader, the plain reader and the toolkit, and compares the pixels. Several tests take a
 * file apart into chunks, change some and put it together with fresh checksums, so that the band
 * reader meets just the one lie. It may refuse a file but not give wrong pixels, and a refusal
 * must change nothing of what the plain reader gives. Files with chosen row filters are built by
 * hand with zlib.
 */
#include "app/harness/Processes.h"
#include "image/BandedPngReader.h"
#include "image/ImageError.h"
#include "image/PngCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <vector>

namespace {

template <class Image>
Image noisy(int width, int height, unsigned seed = 3)
{
    using Channel = typename gil::channel_type<Image>::type;
    std::minstd_rand random(seed);
    std::uniform_int_distribution<int> noise(0, 9);
    Image image(width, height);
    const auto view = gil::view(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                // Runs where it is clear, as in a cut-out, and noise elsewhere.
                const bool clear = (x / 9 + y / 5) % 4 == 0;
                // The conversion to Channel keeps the low bits of the product: a sum of 300 gives
                // 300 * 257 = 0x12D2C, which is 0x2C at 8 bits and 0x2D2C at 16.
                view(x, y)[channel] =
                    Channel(clear ? 0 : (x * 31 + y * 17 + channel * 50 + noise(random)) * 257);
            }
        }
    }
    return image;
}

template <class View>
QByteArray pngOf(const View& view, PngPacking packing, PngBands bands)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writePng(buffer, view, packing, {}, bands);
    return buffer.data();
}

struct Chunk {
    QByteArray type;
    QByteArray data;
};

// Steps over the 8 bytes of the signature, then from chunk to chunk by the length and 12 bytes
// more: four each for length, type and checksum. A header chunk of 13 bytes thus puts the next at
// 8 + 25 = 33. The checksums are dropped.
std::vector<Chunk> chunksOf(const QByteArray& png)
{
    std::vector<Chunk> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        chunks.push_back({png.mid(at + 4, 4), png.mid(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// Each checksum is made anew by pngChunk, so an edited chunk is refused, if at all, for what it
// says and not for its sum.
QByteArray pngFrom(const std::vector<Chunk>& chunks)
{
    QByteArray png("\x89PNG\r\n\x1a\n");
    for (const Chunk& chunk : chunks)
        png += pngChunk(chunk.type.constData(), chunk.data);
    return png;
}

// Gives the first chunk of the type, or null. The pointer leads into the vector and holds only
// until a chunk is inserted or erased, so the callers use it at once.
Chunk* chunkOfType(std::vector<Chunk>& chunks, const char* type)
{
    for (Chunk& chunk : chunks) {
        if (chunk.type == type)
            return &chunk;
    }
    return nullptr;
}

std::optional<BandedPng> found(QByteArray png)
{
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    return findBandedPng(buffer);
}

/// What our reader gives, by whatever way it takes: the pixels, or nothing where it refuses the file.
template <class Image>
std::optional<Image> readByUs(QByteArray png)
{
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    try {
        PngReader reader(buffer);
        if constexpr (std::is_same_v<Image, gil::bgra16_image_t>) {
            return reader.read16();
        } else {
            Image pixels(reader.size().width(), reader.size().height());
            reader.read8(gil::view(pixels));
            return pixels;
        }
    } catch (const ImageError&) {
        // Only an ImageError counts as a refusal. A std::bad_alloc passes through to the caller,
        // which the last test needs in order to tell lack of memory apart.
        return std::nullopt;
    }
}

/// The same file with neither chunk of the bands, which only libpng reads: the pixels as the plain reader
/// gives them.
template <class Image>
std::optional<Image> readPlainly(const QByteArray& png)
{
    std::vector<Chunk> chunks = chunksOf(png);
    std::erase_if(chunks, [](const Chunk& chunk) {
        return chunk.type == pngBandCountType || chunk.type == pngBandIndexType;
    });
    return readByUs<Image>(pngFrom(chunks));
}

// Tells whether the bands were found, the band reader took them and the device was left at the
// file's end. `pixels` must have the picture's size already; the tests look at it only after a
// true answer.
template <class Image>
bool readInBands(QByteArray png, Image& pixels, int helpers)
{
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<BandedPng> banded = findBandedPng(buffer);
    return banded && readBandedPng(buffer, *banded, gil::view(pixels), helpers) &&
           buffer.pos() == buffer.size();
}

template <class Image>
bool samePixels(const std::optional<Image>& one, const std::optional<Image>& other)
{
    return one.has_value() == other.has_value() &&
           (!one || gil::equal_pixels(gil::const_view(*one), gil::const_view(*other)));
}

} // namespace

// Pictures packed in independent bands come back as they were, inflated side by side, and the toolkit's
// reader, which skips the chunks of the bands, reads the same pixels.
TEST(BandedPng, IndependentBandsComeBackAsTheyWereForEveryReader)
{
    // Band rows of 0 leave the height of the bands to the writer.
    const struct {
        int width;
        int height;
        int bandRows;
    } shapes[] = {{1, 1, 0}, {1, 40, 3}, {57, 1, 0}, {57, 40, 1}, {57, 40, 7}, {300, 200, 0}, {600, 900, 0}};
    for (const auto& [width, height, bandRows] : shapes) {
        auto shallow = noisy<gil::bgra8_image_t>(width, height);
        auto deep = noisy<gil::bgra16_image_t>(width, height);
        for (const int helpers : {0, 3}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height << ", bands of " << bandRows
                                            << " rows on " << helpers << " helpers");
            const QByteArray shallowPng =
                pngOf(gil::view(shallow), PngPacking::Quick, {bandRows, helpers, true});
            const QByteArray deepPng = pngOf(gil::view(deep), PngPacking::Quick, {bandRows, helpers, true});
            const std::optional<BandedPng> banded = found(shallowPng);
            ASSERT_TRUE(banded.has_value());
            // Rounded up for a given height: 40 rows in bands of 7 make 6, the last of 5 rows.
            // Otherwise one for each whole 1 MiB of rows, at a filter byte a row and four bytes a
            // pixel, and one more: 900 * 2401 = 2,160,900 bytes make 2 + 1 = 3.
            EXPECT_EQ(banded->bands.size(), bandRows > 0
                                                ? std::size_t((height + bandRows - 1) / bandRows)
                                                : std::size_t(height * (1 + 4 * width) / (1 << 20) + 1));

            gil::bgra8_image_t shallowRead(width, height);
            gil::bgra16_image_t deepRead(width, height);
            ASSERT_TRUE(readInBands(shallowPng, shallowRead, helpers));
            ASSERT_TRUE(readInBands(deepPng, deepRead, helpers));
            EXPECT_TRUE(gil::equal_pixels(gil::const_view(shallowRead), gil::const_view(shallow)));
            EXPECT_TRUE(gil::equal_pixels(gil::const_view(deepRead), gil::const_view(deep)));
            EXPECT_TRUE(samePixels(readByUs<gil::bgra16_image_t>(deepPng), std::optional(deep)));

            QBuffer file;
            file.setData(shallowPng);
            file.open(QIODevice::ReadOnly);
            const std::optional<QImage> image = readBandedImage(file);
            ASSERT_TRUE(image.has_value());
            EXPECT_EQ(file.pos(), file.size());
            file.seek(0);
            EXPECT_EQ(*image, QImageReader(&file, "png").read());
            file.setData(deepPng);
            file.seek(0);
            EXPECT_EQ(QImageReader(&file, "png").read().size(), QSize(width, height));
        }
    }
}

// Bands that are not what their chunks say are left to the plain reader, which gives what it always gives:
// the pixels, or a refusal.
TEST(BandedPng, AnyLieOfTheChunksLeavesTheFileToThePlainReader)
{
    using Edit = std::function<void(std::vector<Chunk>&)>;
    // A band's entry is its first row in four bytes, then its start in eight, both big-endian.
    const auto entry = [](std::vector<Chunk>& chunks, int band) {
        return chunkOfType(chunks, pngBandIndexType)->data.data() + band * pngBandEntryBytes;
    };
    // The returned edit runs after setRow has ended, so it holds copies of the band and the
    // change. Unsigned wrapping makes -1 a step back: band 2 of five-row bands begins at row 10,
    // and is told to begin at 11 or 9.
    const auto setRow = [&](int band, int change) {
        return Edit([=](std::vector<Chunk>& chunks) {
            char* row = entry(chunks, band);
            qToBigEndian(qFromBigEndian<quint32>(row) + change, row);
        });
    };
    const auto setStart = [&](int band, qint64 change) {
        return Edit([=](std::vector<Chunk>& chunks) {
            char* start = entry(chunks, band) + 4;
            qToBigEndian(quint64(qint64(qFromBigEndian<quint64>(start)) + change), start);
        });
    };
    const Edit swapStarts = [&](std::vector<Chunk>& chunks) {
        char* first = entry(chunks, 1) + 4;
        char* second = entry(chunks, 2) + 4;
        std::swap_ranges(first, first + 8, second);
    };
    const Edit moreBands = [](std::vector<Chunk>& chunks) {
        char* count = chunkOfType(chunks, pngBandCountType)->data.data();
        qToBigEndian(qFromBigEndian<quint32>(count) + 1, count);
    };
    const Edit shortIndex = [](std::vector<Chunk>& chunks) {
        chunkOfType(chunks, pngBandIndexType)->data.chop(1);
    };
    // The first pixel chunk stays, as it opens the zlib stream. Each chunk is still whole, and
    // only their order is wrong.
    const Edit secondPixelsFirst = [](std::vector<Chunk>& chunks) {
        auto pixels = std::ranges::find_if(chunks, [](const Chunk& chunk) { return chunk.type == "IDAT"; });
        std::iter_swap(pixels + 1, pixels + 2);
    };
    const Edit textBetween = [](std::vector<Chunk>& chunks) {
        chunks.insert(chunks.end() - 1, {"tEXt", QByteArray("Comment\0x", 9)});
    };
    const Edit otherChecksum = [](std::vector<Chunk>& chunks) {
        // A stream whose checksum is wrong, as the last four bytes of the pixels.
        auto last = std::ranges::find_if(chunks.rbegin(), chunks.rend(),
                                         [](const Chunk& chunk) { return chunk.type == "IDAT"; });
        // pngFrom gives the chunk a matching checksum again, so only the one of the zlib stream
        // inside is wrong.
        last->data.back() = char(last->data.back() ^ 1);
    };
    const Edit noCount = [](std::vector<Chunk>& chunks) {
        std::erase_if(chunks, [](const Chunk& chunk) { return chunk.type == pngBandCountType; });
    };
    const struct {
        const char* lie;
        Edit edit;
    } lies[] = {
        {"a band that begins a row late", setRow(2, 1)},
        {"a band that begins a row early", setRow(2, -1)},
        {"a band beyond the last row", setRow(5, 10'000)},
        {"a start out of order", swapStarts},
        {"a start beyond the pixels", setStart(5, 1 << 30)},
        {"a start that is not that of a chunk", setStart(2, 1)},
        {"more bands than the index holds", moreBands},
        {"an index of another size", shortIndex},
        {"pixel chunks out of order", secondPixelsFirst},
        {"a chunk between the index and the end", textBetween},
        {"a stream with another checksum", otherChecksum},
        {"no count", noCount},
    };
    auto picture = noisy<gil::bgra8_image_t>(57, 60);
    const QByteArray sound = pngOf(gil::view(picture), PngPacking::Quick, {5, 2, true});
    ASSERT_EQ(found(sound)->bands.size(), 12u);
    for (const auto& [lie, edit] : lies) {
        SCOPED_TRACE(lie);
        std::vector<Chunk> chunks = chunksOf(sound);
        edit(chunks);
        const QByteArray lying = pngFrom(chunks);
        gil::bgra8_image_t read(57, 60);
        EXPECT_FALSE(readInBands(lying, read, 2));
        EXPECT_TRUE(samePixels(readByUs<gil::bgra8_image_t>(lying), readPlainly<gil::bgra8_image_t>(lying)));
    }

    // A checksum that does not match its chunk, and a file cut in its pixels.
    QByteArray damaged = sound;
    const qsizetype pixelsAt = damaged.indexOf("IDAT", 60);
    // Byte 16 of the chunk's data, changed in the finished file rather than through pngFrom, which
    // would give the chunk a matching checksum.
    damaged[pixelsAt + 20] = char(damaged[pixelsAt + 20] ^ 1);
    for (const QByteArray& lying : {damaged, sound.first(sound.size() / 2)}) {
        gil::bgra8_image_t read(57, 60);
        EXPECT_FALSE(readInBands(lying, read, 2));
        EXPECT_FALSE(readByUs<gil::bgra8_image_t>(lying).has_value());
    }
}

/// The file with chunks that tell each of its bands, which begin chunks of their own, as independent.
QByteArray toldIndependent(const QByteArray& png, int bandRows)
{
    std::vector<Chunk> chunks = chunksOf(png);
    std::vector<PngBand> bands;
    quint64 start = 0;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            // The number of bands so far is this one's index, so with bands of 5 they begin at
            // rows 0, 5, 10 and so on. That holds only where each band is exactly one pixel chunk,
            // which the caller's count of 12 confirms.
            bands.push_back({quint32(bandRows * bands.size()), start});
            // Starts count from the first pixel chunk and include the 12 bytes around the data:
            // chunks of 100 and 80 bytes put the first three bands at 0, 112 and 204.
            start += 12 + quint64(chunk.data.size());
        }
    }
    QByteArray count(4, '\0');
    qToBigEndian(quint32(bands.size()), count.data());
    chunks.insert(chunks.begin() + 1, {pngBandCountType, count});
    const QByteArray index = pngBandIndexChunk(bands);
    // pngBandIndexChunk gives a whole chunk, and pngFrom will wrap the data again, so the 8 bytes
    // before the data and the 4 after it are cut off.
    chunks.insert(chunks.end() - 1, {pngBandIndexType, index.sliced(8, index.size() - 12)});
    return pngFrom(chunks);
}

// Bands that refer to the data before them, as those of every other file may, told as independent. The
// thorough packing primes each band with the end of the one before, and its filters look at the row above.
TEST(BandedPng, BandsThatNeedTheDataBeforeThemAreLeftToThePlainReader)
{
    const auto check = [](auto picture) {
        using Image = decltype(picture);
        SCOPED_TRACE(testing::Message() << sizeof(typename gil::channel_type<Image>::type) * 8 << " bits");
        const QByteArray told = toldIndependent(pngOf(gil::view(picture), PngPacking::Thorough, {5, 2}), 5);
        // The chunks agree with each other, so the bands are found; only decoding them shows that
        // they lean on what came before.
        ASSERT_EQ(found(told)->bands.size(), 12u);
        Image read(picture.width(), picture.height());
        EXPECT_FALSE(readInBands(told, read, 2));
        EXPECT_TRUE(samePixels(readByUs<Image>(told), std::optional(picture)));
    };
    check(noisy<gil::bgra8_image_t>(57, 60));
    check(noisy<gil::bgra16_image_t>(57, 60));
}

namespace {

// The values are written as the filter byte of each row, so they must stay PNG's own 0, 1 and 2.
enum Filter { None, Sub, Up };

/// A banded PNG made here, not by our writer: each band deflated by itself, its rows filtered as `filterOf`
/// says.
QByteArray handMade(const gil::bgra8_image_t& picture, int bandRows,
                    const std::function<Filter(int y)>& filterOf)
{
    const auto view = gil::const_view(picture);
    const int width = int(view.width());
    const int height = int(view.height());
    const auto rgbaRow = [&](int y) {
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            const auto& pixel = view(x, y);
            row += char(pixel[2]);
            row += char(pixel[1]);
            row += char(pixel[0]);
            row += char(pixel[3]);
        }
        return row;
    };
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    // Eight bits a sample, with red, green, blue and alpha. The three bytes after these stay zero,
    // the last of them for no interlacing.
    header[8] = 8;
    header[9] = 6;
    std::vector<Chunk> chunks{{"IHDR", header}};
    const int count = (height + bandRows - 1) / bandRows;
    QByteArray countData(4, '\0');
    qToBigEndian(quint32(count), countData.data());
    chunks.push_back({pngBandCountType, countData});
    std::vector<PngBand> bands;
    quint64 start = 0;
    // The checksum that ends the zlib stream covers the filtered bytes of the whole picture, so it
    // runs on from band to band.
    uLong adler = adler32(0, nullptr, 0);
    for (int band = 0; band < count; ++band) {
        QByteArray filtered;
        for (int y = band * bandRows; y < std::min(height, (band + 1) * bandRows); ++y) {
            const QByteArray raw = rgbaRow(y);
            // The row above comes from the picture even across a band's edge, which is what lets a
            // caller make a band that depends on the one before. Above row 0 PNG takes zeros.
            const QByteArray above = y > 0 ? rgbaRow(y - 1) : QByteArray(raw.size(), '\0');
            const Filter filter = filterOf(y);
            filtered += char(filter);
            for (qsizetype at = 0; at < raw.size(); ++at) {
                const int left = at >= 4 ? uchar(raw[at - 4]) : 0;
                const int base = filter == Sub ? left : filter == Up ? uchar(above[at]) : 0;
                // The difference wraps to a byte: 5 - 10 is stored as 251, and the reader's sum
                // wraps back to 5.
                filtered += char(uchar(raw[at]) - base);
            }
        }
        adler = adler32(adler, reinterpret_cast<const Bytef*>(filtered.constData()), uInt(filtered.size()));
        // A fresh stream for each band keeps it from referring to earlier data. Negative window
        // bits give bare deflate data, so the header and checksum of zlib are put in by hand
        // below, once each for the file.
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // deflate is called just once, so all its output must fit; the 64 bytes leave room for the
        // empty block that a sync flush adds.
        QByteArray packed(int(deflateBound(&z, uLong(filtered.size()))) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(filtered.data());
        z.avail_in = uInt(filtered.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        const bool last = band + 1 == count;
        // A sync flush ends the band on a whole byte without closing the stream, so that the
        // bands, joined, inflate as one. Only the last carries the final block.
        deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        packed.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        if (band == 0)
            packed.prepend("\x78\x9C");
        if (last) {
            QByteArray check(4, '\0');
            qToBigEndian(quint32(adler), check.data());
            packed += check;
        }
        bands.push_back({quint32(band * bandRows), start});
        start += 12 + quint64(packed.size());
        chunks.push_back({"IDAT", packed});
    }
    const QByteArray index = pngBandIndexChunk(bands);
    chunks.push_back({pngBandIndexType, index.sliced(8, index.size() - 12)});
    chunks.push_back({"IEND", {}});
    return pngFrom(chunks);
}

} // namespace

// A band begins with nothing above it: a file whose band begins with a row filtered against the one above
// is left to the plain reader, and any filter within a band is taken.
TEST(BandedPng, OnlyTheFirstRowOfABandMustNotLookAbove)
{
    auto picture = noisy<gil::bgra8_image_t>(20, 30);
    // Bands of 10 rows begin at rows 0, 10 and 20. At row 0 there is nothing above for any reader,
    // so Up can be taken there; at row 10 it needs row 9, which belongs to another band.
    const struct {
        const char* filters;
        std::function<Filter(int y)> filterOf;
        bool inBands;
    } cases[] = {
        {"Sub throughout", [](int) { return Sub; }, true},
        {"Up within the bands, the first rows plain", [](int y) { return y % 10 == 0 ? None : Up; }, true},
        {"Up at the first row of the picture", [](int y) { return y == 0 ? Up : Sub; }, true},
        {"Up at the first row of the second band", [](int y) { return y == 10 ? Up : Sub; }, false},
    };
    for (const auto& [filters, filterOf, inBands] : cases) {
        SCOPED_TRACE(filters);
        const QByteArray png = handMade(picture, 10, filterOf);
        gil::bgra8_image_t read(20, 30);
        EXPECT_EQ(readInBands(png, read, 2), inBands);
        if (inBands) {
            EXPECT_TRUE(gil::equal_pixels(gil::const_view(read), gil::const_view(picture)));
        }
        EXPECT_TRUE(samePixels(readByUs<gil::bgra8_image_t>(png), std::optional(picture)));
    }
}

// As for every reader, a picture is allocated only where the file's data can hold it.
TEST(BandedPng, AHeaderThatClaimsMoreThanTheDataCanHoldIsNoBandedPicture)
{
    auto picture = noisy<gil::bgra8_image_t>(57, 60);
    std::vector<Chunk> chunks = chunksOf(pngOf(gil::view(picture), PngPacking::Quick, {5, 2, true}));
    ASSERT_TRUE(found(pngFrom(chunks)).has_value());
    // The height is the second four bytes of the header: 60,000 rows of 229 bytes claim 13.7 MB,
    // where the data holds 60 rows, or 13,740 bytes.
    qToBigEndian(quint32(60'000), chunkOfType(chunks, "IHDR")->data.data() + 4);
    EXPECT_FALSE(found(pngFrom(chunks)).has_value());
    QBuffer file;
    file.setData(pngFrom(chunks));
    file.open(QIODevice::ReadOnly);
    EXPECT_FALSE(readBandedImage(file).has_value());
    EXPECT_EQ(file.pos(), 0);
}

TEST(BandedPng, AChunkLongerThanTheFileIsRefusedBeforeItsRoomIsTaken)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren oneArena;
    auto picture = noisy<gil::bgra8_image_t>(57, 60);
    std::vector<Chunk> chunks = chunksOf(pngOf(gil::view(picture), PngPacking::Quick, {5, 2, true}));
    // A count that allows an index of some 3 GB, and an index that claims 2 GB in a file of a few.
    qToBigEndian(quint32(1) << 28, chunkOfType(chunks, pngBandCountType)->data.data());
    // The count was changed before the file is put together, so its chunk has a valid checksum.
    // The length has to be patched afterwards, in the four bytes before the type, as pngFrom
    // writes the true one.
    QByteArray lying = pngFrom(chunks);
    const qsizetype indexAt = lying.lastIndexOf(pngBandIndexType) - 4;
    qToBigEndian(quint32(0x7FFF'FFF0), lying.data() + indexAt);

    // Refused as what it is, a damaged file, or read by the plain reader; never short of memory.
    const auto readShortOfRoom = [&] {
        // Far less than either claim, so an attempt to take the room for one ends in
        // std::bad_alloc instead of passing unnoticed.
        harness::capAddressSpace(256 << 20);
        const char* ending = "refused";
        try {
            if (found(lying))
                ending = "banded";
            else if (readByUs<gil::bgra8_image_t>(lying))
                ending = "read";
        } catch (const std::bad_alloc&) {
            ending = "out of memory";
        }
        std::fprintf(stderr, "%s\n", ending);
        std::fflush(stderr);
        std::_Exit(0);
    };
    // The child exits with 0 whichever ending it prints, so its one line decides: "banded" and
    // "out of memory" both fail the test.
    EXPECT_EXIT(readShortOfRoom(), testing::ExitedWithCode(0), "^(refused|read)\n$");
}
