// Files whose header claims a picture that their data cannot hold.

#include "CutShortFiles.h"
#include "DeepPicture.h"
#include "TiffFiles.h"
#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "image/FileEnds.h"
#include "image/ImageError.h"
#include "image/ImageLimits.h"
#include "image/NamedImage.h"
#include "image/OvSourceImage.h"
#include "image/PictureFile.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using harness::writeFile;
using tifffiles::shownByToolkit;
using tifffiles::tiffFile;

constexpr quint32 claimedSide = 16384;
constexpr qsizetype storedBytes = 100;

/// A little-endian TIFF of one directory: the entries, the values that do not fit in them, and then `data`,
/// to which the offsets of the strips or tiles count. Each field is a list of shorts, or of longs for the
/// sizes and offsets.
QByteArray tiffBytes(const std::map<quint16, std::vector<quint32>>& fields, const QByteArray& data)
{
    const auto isLong = [](quint16 tag) {
        return tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH || tag == TIFFTAG_STRIPOFFSETS ||
               tag == TIFFTAG_ROWSPERSTRIP || tag == TIFFTAG_STRIPBYTECOUNTS || tag == TIFFTAG_TILEWIDTH ||
               tag == TIFFTAG_TILELENGTH || tag == TIFFTAG_TILEOFFSETS || tag == TIFFTAG_TILEBYTECOUNTS;
    };
    const auto valueBytes = [&](quint16 tag, const std::vector<quint32>& values, quint32 dataAt) {
        const bool isOffset = tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS;
        QByteArray bytes;
        for (const quint32 value : values) {
            const quint32 stored = value + (isOffset ? dataAt : 0);
            bytes += isLong(tag) ? QByteArray(reinterpret_cast<const char*>(&stored), 4)
                                 : QByteArray(reinterpret_cast<const char*>(&stored), 2);
        }
        return bytes;
    };
    const auto le = [](auto value) {
        return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
    };

    const auto afterDirectory = quint32(8 + 2 + 12 * fields.size() + 4);
    quint32 outOfLine = 0;
    for (const auto& [tag, values] : fields)
        outOfLine += valueBytes(tag, values, 0).size() > 4 ? valueBytes(tag, values, 0).size() : 0;
    const quint32 dataAt = afterDirectory + outOfLine;

    QByteArray directory = le(quint16(fields.size()));
    QByteArray extra;
    for (const auto& [tag, values] : fields) {
        const QByteArray value = valueBytes(tag, values, dataAt);
        directory += le(tag) + le(quint16(isLong(tag) ? TIFF_LONG : TIFF_SHORT)) + le(quint32(values.size()));
        if (value.size() > 4) {
            directory += le(quint32(afterDirectory + extra.size()));
            extra += value;
        } else {
            directory += value.leftJustified(4, '\0');
        }
    }
    return QByteArray("II*\0", 4) + le(quint32(8)) + directory + le(quint32(0)) + extra + data;
}

struct ClaimedTiff {
    int samples;
    int bits;
    quint16 compression;
    bool tiled;
    quint16 planes = PLANARCONFIG_CONTIG;
    qsizetype stored = storedBytes; ///< in each strip or tile
    quint32 width = claimedSide;
    quint32 height = claimedSide;
};

/// A picture in one strip or tile a plane, the first extra sample alpha.
QByteArray claimingTiff(const ClaimedTiff& claim)
{
    const bool grey = claim.samples < 3;
    const int colour = grey ? 1 : 3;
    const auto count = quint32(claim.stored);
    const std::vector<quint32> eachPlane(claim.planes == PLANARCONFIG_SEPARATE ? claim.samples : 1, 0);
    std::map<quint16, std::vector<quint32>> fields{
        {TIFFTAG_IMAGEWIDTH, {claim.width}},
        {TIFFTAG_IMAGELENGTH, {claim.height}},
        {TIFFTAG_BITSPERSAMPLE, std::vector<quint32>(claim.samples, claim.bits)},
        {TIFFTAG_COMPRESSION, {claim.compression}},
        {TIFFTAG_PHOTOMETRIC, {quint32(grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)}},
        {TIFFTAG_SAMPLESPERPIXEL, {quint32(claim.samples)}},
        {TIFFTAG_PLANARCONFIG, {claim.planes}},
    };
    if (claim.samples > colour) {
        std::vector<quint32> kinds(claim.samples - colour, EXTRASAMPLE_UNSPECIFIED);
        kinds[0] = EXTRASAMPLE_UNASSALPHA;
        fields[TIFFTAG_EXTRASAMPLES] = kinds;
    }
    std::vector<quint32> offsets;
    for (std::size_t plane = 0; plane < eachPlane.size(); ++plane)
        offsets.push_back(quint32(plane * count));
    fields[claim.tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS] = offsets;
    fields[claim.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS] =
        std::vector(eachPlane.size(), count);
    if (claim.tiled)
        fields[TIFFTAG_TILEWIDTH] = {claim.width}, fields[TIFFTAG_TILELENGTH] = {claim.height};
    else
        fields[TIFFTAG_ROWSPERSTRIP] = {claim.height};
    return tiffBytes(fields, QByteArray(claim.stored * qsizetype(eachPlane.size()), '\x80'));
}

QByteArray pngChunk(const char* type, const QByteArray& content)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(content.size()), chunk.data());
    chunk += QByteArray(type) + content + QByteArray(4, '\0');
    const auto checksum =
        quint32(crc32_z(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), 4 + content.size()));
    qToBigEndian(checksum, chunk.data() + chunk.size() - 4);
    return chunk;
}

/// A PNG of `claimedSide` pixels square whose pixel data is the first 17 bytes of some deflated zeros.
QByteArray claimingPng(int depth, int colourType, int interlace = PNG_INTERLACE_NONE)
{
    QByteArray header(13, '\0');
    qToBigEndian(claimedSide, header.data());
    qToBigEndian(claimedSide, header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colourType);
    header[12] = char(interlace);
    const QByteArray zeros(40000, '\0');
    return QByteArray("\x89PNG\r\n\x1A\n") + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(zeros).sliced(4).first(17)) + pngChunk("IEND", {});
}

/// A small JPEG of the toolkit's whose frame header claims `claimedSide` pixels square.
QByteArray claimingJpeg()
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    picture.save(&file, "jpeg");
    QByteArray bytes = file.data();
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    qToBigEndian(quint16(claimedSide), bytes.data() + frame + 5);
    qToBigEndian(quint16(claimedSide), bytes.data() + frame + 7);
    return bytes;
}

/// A GIF of 8192 pixels square whose codes stop after the first pixel: the toolkit makes up the rest.
QByteArray claimingGif()
{
    return QByteArray::fromHex(
        "474946383961 0020 0020 800000 ffffff000000 2c 0000 0000 0020 0020 00 02 024c01 00 3b");
}

/// An MNG of one picture, the PNG of `claimedSide` pixels square, which libmng reads in full.
QByteArray claimingMng()
{
    QByteArray header(28, '\0');
    qToBigEndian(quint32(64), header.data());
    qToBigEndian(quint32(64), header.data() + 4);
    return "\x8AMNG\r\n\x1A\n" + pngChunk("MHDR", header) +
           claimingPng(8, PNG_COLOR_TYPE_RGB_ALPHA).sliced(8) + pngChunk("MEND", {});
}

/// An uncompressed BMP of 24 bits a pixel and `claimedSide` pixels square, with `storedBytes` of its rows.
QByteArray claimingBmp()
{
    const auto le = [](auto value) {
        return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    constexpr quint32 pixelsAt = 14 + 40;
    const QByteArray info = le(quint32(40)) + le(qint32(claimedSide)) + le(qint32(claimedSide)) +
                            le(quint16(1)) + le(quint16(24)) + QByteArray(24, '\0');
    return "BM" + le(quint32(pixelsAt + storedBytes)) + le(quint32(0)) + le(pixelsAt) + info +
           QByteArray(storedBytes, '\x80');
}

qint64 statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field))
            return std::stoll(line.substr(std::strlen(field) + 1));
    }
    return -1;
}

/// For a child process: lets its address space grow by no more than `allowance`, so that an attempt to
/// allocate a large picture fails there, and starts counting its peak of resident memory afresh.
void limitMemory(rlim_t allowance)
{
    const rlimit limit{rlim_t(statusKiB("VmSize:")) * 1024 + allowance, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// Ends a child process: 0 when it held its resident memory within `allowance`.
[[noreturn]] void exitByMemory(qint64 residentBefore, qint64 allowance)
{
    const qint64 grown = statusKiB("VmHWM:") * 1024 - residentBefore;
    std::fprintf(stderr, "resident memory grew by %lld KiB\n", static_cast<long long>(grown >> 10));
    std::fflush(stderr);
    std::_Exit(grown < allowance ? 0 : 1);
}

constexpr rlim_t addressSpaceAllowance = rlim_t(1280) << 20;
constexpr qint64 residentAllowance = qint64(64) << 20;

/// Opens `bytes` by every door that outside pictures come through, in a child process with little memory.
/// It tells on standard error what each door said, and exits with 0 when all refused and, where
/// `heldToMemory`, the resident memory stayed small.
[[noreturn]] void openEveryWay(const QString& path, const QByteArray& bytes, bool heldToMemory = true)
{
    writeFile(path, bytes);
    limitMemory(addressSpaceAllowance);
    const qint64 before = statusKiB("VmRSS:") * 1024;
    bool refused = true;
    {
        const harness::DialogAnswerer user;
        refused = !OvSourceImage(path).isValid() && refused;
        for (const auto& box : user.boxes())
            std::fprintf(stderr, "opened: %s\n", qPrintable(box.text));
    }
    refused = readPictureFile(path).isNull() && refused;
    {
        const harness::DialogAnswerer user;
        refused = !OvSourceImage(NamedImage({}, QUrl::fromLocalFile(path), bytes)).isValid() &&
                  user.boxes().isEmpty() && refused;
    }
    std::fprintf(stderr, refused ? "refused every way\n" : "accepted\n");
    if (!refused)
        std::_Exit(2);
    if (!heldToMemory)
        std::_Exit(0);
    exitByMemory(before, residentAllowance);
}

TEST(ClaimedSize, AFileThatCannotHoldItsPictureIsRefusedBeforeTheMemoryIsTaken)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QTemporaryDir folder;
    // Of 16000 pixels square and four bytes each, with the signature by which the toolkit knows it.
    const QByteArray tga = QByteArray::fromHex("000002000000000000000000803e803e2028") +
                           QByteArray(64, '\x7F') + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
    const struct {
        const char* name;
        QByteArray bytes;
        bool heldToMemory = true;
    } cases[] = {
        {"picture.tga", tga},
        {"tga.png", tga},
        {"tiled.tif", claimingTiff({16, 8, COMPRESSION_NONE, true})},
        {"packbits.tif", claimingTiff({4, 8, COMPRESSION_PACKBITS, true})},
        {"rgb.tif", claimingTiff({3, 8, COMPRESSION_NONE, false})},
        {"deflate16.tif", claimingTiff({4, 16, COMPRESSION_ADOBE_DEFLATE, false})},
        {"planes.tif", claimingTiff({2, 8, COMPRESSION_LZW, false, PLANARCONFIG_SEPARATE})},
        {"jpeg.tif", claimingTiff({4, 8, COMPRESSION_JPEG, true})},
        {"deep.png", claimingPng(16, PNG_COLOR_TYPE_RGB)},
        {"interlaced.png", claimingPng(16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7)},
        {"shallow.png", claimingPng(8, PNG_COLOR_TYPE_RGB_ALPHA)},
        {"grey.png", claimingPng(8, PNG_COLOR_TYPE_GRAY)},
        {"picture.jpg", claimingJpeg()},
        {"picture.bmp", claimingBmp()},
        {"misnamed.png", claimingJpeg()}, // The contents tell the format, whatever the name says.
        // libjpeg passes over what comes before a marker, and any number of fill bytes.
        {"filled.jpg", claimingJpeg().insert(2, QByteArray(8, '\xFF'))},
        {"strayed.jpg", claimingJpeg().insert(2, QByteArray(3, '\x55'))},
        {"picture.ppm", "P6\n16384 16384\n255\n" + QByteArray(storedBytes, '\x80')},
        {"numbers.ppm", "P3 16384 16384 255 " + QByteArray(storedBytes, '7').replace("77", "7 ")},
        {"bitmap.pbm", "P1 16384 16384 " + QByteArray(storedBytes, '1')},
        {"grey.pgm", "P5 16384 16384 255 " + QByteArray(storedBytes, '\x80')},
        {"commented.pgm", "P5 16384# wide\n16384 255# deep\n" + QByteArray(storedBytes, '\x80')},
        {"bitmap.xbm", "#define a_width 16384\n#define a_height 16384\nstatic char a_bits[] = {0xff};"},
        {"picture.gif", claimingGif()},
        {"picture.mng", claimingMng()},
    };
    for (const auto& [name, bytes, heldToMemory] : cases) {
        EXPECT_LT(bytes.size(), 1024) << name;
        // The box says why.
        EXPECT_EXIT(openEveryWay(folder.filePath(name), bytes, heldToMemory), testing::ExitedWithCode(0),
                    "Sorry - could not open file.*\\(.*data is too short for its size\\)")
            << name;
    }
}

/// Knows and reads `bytes`, an XBM that claims far more than it holds, by the doors that show no box, in a
/// child process that has read a picture before, as the app has once it runs. Exits with 0 when every door
/// refused it for its data and the resident memory grew by no more than reading a header takes.
[[noreturn]] void weighClaimingXbm(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
    {
        QByteArray sound = "#define a_width 8\n#define a_height 1\nstatic char a_bits[] = {0x01};";
        QBuffer file(&sound);
        file.open(QIODevice::ReadOnly);
        QImageReader reader(&file);
        if (readWithinLimit(reader).isNull())
            std::_Exit(3);
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 before = statusKiB("VmRSS:") * 1024;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    bool refused = formatByContents(file) == "xbm" && formatToRead(file) == "xbm";
    refused = readPictureFile(path).isNull() && refused;
    ReadingFaults faults;
    refused = !OvSourceImage::readReceivedFile(file, {}, "bitmap", faults) && refused;
    refused = faults.reason == "The XBM's data is too short for its size" && refused;
    {
        const harness::DialogAnswerer user;
        refused = !OvSourceImage(NamedImage({}, QUrl::fromLocalFile(path), bytes)).isValid() && refused;
    }
    std::fprintf(stderr, refused ? "refused for its data\n" : "accepted\n");
    exitByMemory(before, qint64(8) << 20);
}

TEST(ClaimedSize, AnXbmThatClaimsFarMoreThanItHoldsCostsNoMoreThanItsHeader)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QTemporaryDir folder;
    // The toolkit would decode each whole, to 32 MiB, only to know what it is.
    const QByteArray claim = "#define a_width 16384\n#define a_height 16384\n";
    const std::pair<const char*, QByteArray> cases[] = {
        {"bitmap.xbm", claim + "static char a_bits[] = {0xff};"},
        {"bitmap.png", claim + "static char a_bits[] = {0xff};"},
        {"bitmap", claim + "static char a_bits[] = {\n  0x01,\n  0xf"},
        // The toolkit passes over lines that do not begin with '#', takes the first that does for the width
        // and the next for the height, whatever their names, and needs no brace before the values.
        {"commented.xbm", "/* a comment */\n" + claim + "static char a_bits[] = {0xff};"},
        {"spaced.xbm", "\n\n" + claim + "static char a_bits[] = {0xff};"},
        {"unbraced.xbm", claim + "static char a_bits[] = 0xff;"},
        {"unnamed.xbm", "#define width 16384\n#define height 16384\nstatic char bits[] = {0xff};"},
        // With the values of the one row that its last line names.
        {"spot.xbm", "#define a_width 16384\n#define a_x_hot 16384\n#define a_height 1\n{" +
                         QByteArray("0xff,").repeated(16384 / 8) + "};"},
        {"far.xbm", claim + QByteArray(5000, ' ') + "static char a_bits[] = {0xff};"},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EXIT(weighClaimingXbm(folder.filePath(name), bytes), testing::ExitedWithCode(0),
                    "refused for its data")
            << name;
    }
}

TEST(ClaimedSize, AnXbmThatClaimsFarMoreThanItHoldsIsKnownAsTheToolkitKnowsIt)
{
    QImageReader::setAllocationLimit(int(maxImagePixels * sizeof(QRgba64) >> 20));
    const QByteArray claim = "#define a_width 16384\n#define a_height 16384\n";
    const QByteArray line(298, ' ');
    // A JPEG whose comment holds such a header on lines of its own.
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImage(16, 16, QImage::Format_RGB32).save(&jpeg, "jpeg"));
    const QByteArray comment = "\n" + claim + "static char a_bits[] = {0xff};\n";
    QByteArray commented = jpeg.data();
    commented.insert(2, "\xFF\xFE" + QByteArray(1, '\0') + char(2 + comment.size()) + comment);
    const QByteArray cases[] = {
        claim + "static char a_bits[] = {0xff};",
        claim + "static char a_bits[] = {0xFF, 0XFF,\n0xAb};",
        // Where the toolkit does not see a value, or refuses one.
        claim + "static char a_bits[] = {};",
        claim + QByteArray("\0 {0xff};", 9),
        claim + line + "0xff};",
        claim + line.first(297) + "0xff};",
        claim + "{" + line.first(295) + "0x1};", // in the last three bytes of its piece
        claim + "{" + line.first(294) + "0x1};",
        claim + "static char a_bits[] = {0xff, 0x1};",
        claim + "static char a_bits[] = {0xff, 0x1",
        claim + "static char a_bits[] = {0xff, 0xfg};",
        claim + "static char a_bits[] = {0xff, 0x0x12};",
        // Headers that the toolkit reads otherwise than the check: a comment first, and a hot spot between
        // the sides, which it takes for the height.
        "/* a comment */\n" + claim + "static char a_bits[] = {0xff};",
        "#define a_width 16384\n#define a_x_hot 1\n#define a_height 16384\nstatic char a_bits[] = {0xff};",
        "#define a_width 16384\n#define a_height 16384 \nstatic char a_bits[] = {0xff};",
        commented,
        // No XBM, but a TGA that a plug-in reads some way into, and leaves there.
        QByteArray::fromBase64(
            "BQACAAAAAAAAAAAABQAEABggbmFtZWSAAACAADyAAHiAALSAAPCAUACAUDyAUHiAULSAUPCAoACAoDyAoHiAoLSAoP"
            "CA8ACA8DyA8HiA8LSA8PAAAAAAAAAAAFRSVUVWSVNJT04tWEZJTEUuAA=="),
    };
    for (QByteArray bytes : cases) {
        QBuffer file(&bytes);
        file.open(QIODevice::ReadOnly);
        const QByteArray known = QImageReader::imageFormat(&file);
        file.seek(0);
        EXPECT_EQ(formatByContents(file), known) << bytes.toStdString();
        EXPECT_EQ(file.pos(), 0);
        // Known by its header, not by the toolkit's decoding, wherever the check refuses it.
        bool weighed = false;
        try {
            requireStoredData(file, "xbm");
        } catch (const ImageError&) {
            weighed = true;
        }
        if (known == "xbm" && weighed) {
            EXPECT_EQ(formatToRead(file), "xbm") << bytes.toStdString();
        }
        EXPECT_EQ(formatToRead(file, "png"), "png");
    }
}

/// Reads the picture at 16 bits in a child process with little memory, and tells the reader's complaint.
template <class Reader>
[[noreturn]] void readDeep(const QByteArray& bytes)
{
    limitMemory(addressSpaceAllowance);
    QByteArray copy = bytes;
    QBuffer file(&copy);
    file.open(QIODevice::ReadOnly);
    try {
        Reader(file).read16();
        std::fputs("read\n", stderr);
    } catch (const ImageError& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
    }
    std::fflush(stderr);
    std::_Exit(0);
}

TEST(ClaimedSize, TheReadersSayWhyTheyRefuse)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readDeep<PngReader>(claimingPng(16, PNG_COLOR_TYPE_RGB)), testing::ExitedWithCode(0),
                "The PNG's data is too short for its size");
    EXPECT_EXIT(readDeep<TiffReader>(claimingTiff({4, 16, COMPRESSION_NONE, false})),
                testing::ExitedWithCode(0), "The TIFF's data is too short for its size");
    EXPECT_EXIT(readDeep<TiffReader>(claimingTiff({3, 16, COMPRESSION_LZW, false, PLANARCONFIG_SEPARATE})),
                testing::ExitedWithCode(0), "The TIFF's data is too short for its size");
    // One row of 16 samples would take four times the picture that it is read into.
    EXPECT_EXIT(
        readDeep<TiffReader>(claimingTiff({16, 16, COMPRESSION_ADOBE_DEFLATE, false, PLANARCONFIG_CONTIG,
                                           storedBytes, quint32(maxImagePixels), 1})),
        testing::ExitedWithCode(0), "The TIFF's rows have an unexpected length");
}

/// What the TIFF reader says of `bytes` before it would read them at 8 bits; empty when it would read them.
std::string complaintAtEightBits(QByteArray bytes)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    try {
        TiffReader(file).requireReadable(8);
    } catch (const ImageError& error) {
        return error.what();
    }
    return {};
}

TEST(ClaimedSize, ATileMayTakeNoMoreThanThePictureItIsReadInto)
{
    const auto complaint = [](const ClaimedTiff& claim) { return complaintAtEightBits(claimingTiff(claim)); };
    EXPECT_EQ(complaint({16, 8, COMPRESSION_ADOBE_DEFLATE, true}),
              "The TIFF's tiles have an unexpected size");
    EXPECT_EQ(complaint({4, 8, COMPRESSION_ADOBE_DEFLATE, true}),
              "The TIFF's data is too short for its size");
    EXPECT_EQ(complaint({16, 8, COMPRESSION_ADOBE_DEFLATE, true, PLANARCONFIG_CONTIG, storedBytes, 512, 512}),
              "The TIFF's data is too short for its size");
}

// A strip's bytes may be named again by every other strip; together they still hold no more than the file.
TEST(ClaimedSize, StripsThatShareTheirBytesHoldThemOnlyOnce)
{
    constexpr quint32 side = 8192;
    constexpr quint32 strips = side;
    const auto complaint = [](quint16 compression) {
        return complaintAtEightBits(tiffBytes(
            {
                {TIFFTAG_IMAGEWIDTH, {side}},
                {TIFFTAG_IMAGELENGTH, {side}},
                {TIFFTAG_BITSPERSAMPLE, {8, 8, 8, 8}},
                {TIFFTAG_COMPRESSION, {compression}},
                {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_RGB}},
                {TIFFTAG_SAMPLESPERPIXEL, {4}},
                {TIFFTAG_EXTRASAMPLES, {EXTRASAMPLE_UNASSALPHA}},
                {TIFFTAG_ROWSPERSTRIP, {side / strips}},
                {TIFFTAG_STRIPOFFSETS, std::vector<quint32>(strips, 0)},
                {TIFFTAG_STRIPBYTECOUNTS, std::vector<quint32>(strips, quint32(storedBytes))},
            },
            QByteArray(storedBytes, '\x80')));
    };
    for (const quint16 compression : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW})
        EXPECT_EQ(complaint(compression), "The TIFF's data is too short for its size") << compression;

    // The old JPEG layout, whose every strip may draw on the whole file: 65531 x 1024 in 226 bytes.
    const QByteArray oldJpeg = QByteArray::fromHex(
        "49492a0048000000789c6350f5ca9fb2f21eb3866fd1f43d0fd9b423e20000000000000049e310ed789c6350f5ca9fb2f3"
        "1eb3866fd1f43d0fd9b4034a67ed67c022060049e310ed0b000001030001000000fbffffff01010300010000000004000002"
        "01030004000000d20000000301030001000000060000000601030001000000030000001101040002000000da000000150103"
        "0001000000040000001601030001000000090000001701030002000000200020001c01030001000000010000005201030001"
        "000000020000000000000008000800080008000800000028000000");
    EXPECT_EQ(complaintAtEightBits(oldJpeg), "The TIFF's data is too short for its size");
}

/// Reads the picture of a project, as a stored master or within the project's stream, in a child process with
/// little memory, and exits with 0 when each was refused.
[[noreturn]] void readStored(const QByteArray& deep, const QByteArray& shallow)
{
    limitMemory(addressSpaceAllowance);
    const qint64 before = statusKiB("VmRSS:") * 1024;
    const auto refused = [](int master, int format, const QByteArray& png) {
        try {
            const QVariantMap map{{"imageMaster_", master}, {"format_", format}, {"imageImage_", png}};
            const OvSourceImage image{QVariant(map)};
        } catch (const ImageError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return true;
        }
        return false;
    };
    QByteArray stream = "project" + shallow;
    QBuffer device(&stream);
    device.open(QIODevice::ReadOnly);
    device.seek(7);
    QImageReader reader(&device, "png");
    const bool ok = refused(OvSourceImage::Rgba16Master, PxPixelColour16, deep) &&
                    refused(OvSourceImage::Rgba8Master, PxPixelColour8, shallow) &&
                    readWithinLimit(reader).isNull();
    if (!ok)
        std::_Exit(2);
    exitByMemory(before, residentAllowance);
}

TEST(ClaimedSize, APictureWithinAProjectIsRefusedToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        readStored(claimingPng(16, PNG_COLOR_TYPE_RGB_ALPHA), claimingPng(8, PNG_COLOR_TYPE_RGB_ALPHA)),
        testing::ExitedWithCode(0), "The PNG's data is too short for its size");

    // The check starts where the picture does.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    ASSERT_TRUE(harness::noisePicture(3, 2).save(&png, "png"));
    QByteArray stream = "project" + png.data();
    QBuffer device(&stream);
    device.open(QIODevice::ReadOnly);
    device.seek(7);
    QImageReader reader(&device, "png");
    EXPECT_EQ(readWithinLimit(reader), harness::noisePicture(3, 2));
}

/// Every pixel alike, so that each method packs the file as tightly as it can.
QString uniformTiff(const QString& path, quint16 compression, bool tiled)
{
    constexpr int side = 1024;
    constexpr int tileSide = 256;
    const std::array<quint8, 4> pixel{200, 100, 50, 128};
    const quint16 straightAlpha = EXTRASAMPLE_UNASSALPHA;
    TIFF* tiff = TIFFOpen(qPrintable(path), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &straightAlpha);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 9);
    const int block = tiled ? tileSide : side;
    std::vector<quint8> pixels;
    for (int count = 0; count < block * block; ++count)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
        for (int y = 0; y < side; y += tileSide) {
            for (int x = 0; x < side; x += tileSide)
                TIFFWriteTile(tiff, pixels.data(), x, y, 0, 0);
        }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
        TIFFWriteEncodedStrip(tiff, 0, pixels.data(), tmsize_t(pixels.size()));
    }
    TIFFClose(tiff);
    return path;
}

/// Zeros at 16 bits, deflated as tightly as the library can.
QString uniformPng(const QString& path, int interlace)
{
    constexpr png_uint_32 side = 1024;
    FILE* file = std::fopen(qPrintable(path), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, Z_BEST_COMPRESSION);
    png_set_IHDR(png, info, side, side, 16, PNG_COLOR_TYPE_RGB_ALPHA, interlace, 0, 0);
    png_write_info(png, info);
    const std::vector<png_byte> row(side * 8, 0);
    for (int pass = png_set_interlace_handling(png); pass > 0; --pass) {
        for (png_uint_32 y = 0; y < side; ++y)
            png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path;
}

/// A picture of 8 bits whose every sample is 128, coded arithmetically: the coder drops the zeros that end
/// its data, and the file takes a few hundred bytes whatever its size.
QByteArray arithmeticJpeg(int side, int components, bool progressive)
{
    QImage flat(side, side, components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    flat.fill(QColor(128, 128, 128));
    return cutshort::arithmeticJpeg(flat, progressive);
}

/// A GIF of one colour whose codes stand for as many pixels as they can: each adds the string that it will
/// send next, and once the table is full, the longest is sent again and again.
QByteArray densestGif(int side)
{
    constexpr int rootBits = 2;
    constexpr int clear = 1 << rootBits;
    constexpr int tableSize = 4096;
    QByteArray codes;
    quint32 pending = 0;
    int pendingBits = 0;
    const auto send = [&](int code, int width) {
        pending |= quint32(code) << pendingBits;
        for (pendingBits += width; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
            codes += char(pending & 0xFF);
    };
    int width = rootBits + 1;
    send(clear, width);
    // The first code is the colour; each that follows names the entry that the decoder adds as it takes it,
    // the string of the one before and one more.
    int adds = clear + 2;
    int code = 0;
    qint64 length = 1;
    bool first = true;
    for (qint64 left = qint64(side) * side; left > 0;) {
        // The last stands for as many as are left: entry 6 for two, each after it for one more.
        if (length > left)
            code = left == 1 ? 0 : int(left) + clear, length = left;
        send(code, width);
        left -= length;
        if (!std::exchange(first, false) && adds < tableSize && ++adds == 1 << width && width < 12)
            ++width;
        if (adds < tableSize)
            code = adds, ++length;
    }
    send(clear + 1, width);
    if (pendingBits > 0)
        codes += char(pending & 0xFF);
    const auto le = [](quint16 value) { return QByteArray(1, char(value & 0xFF)) + char(value >> 8); };
    QByteArray file = "GIF89a" + le(quint16(side)) + le(quint16(side)) + QByteArray::fromHex("800000") +
                      QByteArray::fromHex("ffffff000000") + "," + le(0) + le(0) + le(quint16(side)) +
                      le(quint16(side)) + '\0' + char(rootBits);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        file += char(block.size()) + block;
    }
    return file + '\0' + ';';
}

/// An MNG that holds the PNG as its one picture, in a frame of its size or of `frame`.
QByteArray mngOf(const QByteArray& png, QSize frame = {})
{
    QByteArray header(28, '\0');
    qToBigEndian(frame.isValid() ? quint32(frame.width()) : qFromBigEndian<quint32>(png.constData() + 16),
                 header.data());
    qToBigEndian(frame.isValid() ? quint32(frame.height()) : qFromBigEndian<quint32>(png.constData() + 20),
                 header.data() + 4);
    qToBigEndian(quint32(1), header.data() + 8); // ticks a second
    return "\x8AMNG\r\n\x1A\n" + pngChunk("MHDR", header) + png.sliced(8) + pngChunk("MEND", {});
}

TEST(ClaimedSize, TheTightestSoundFilesStillOpen)
{
    const QTemporaryDir folder;
    for (const quint16 compression :
         {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_NONE}) {
        for (const bool tiled : {false, true}) {
            const OvSourceImage image(uniformTiff(folder.filePath("uniform.tif"), compression, tiled));
            ASSERT_TRUE(image.isValid()) << compression << tiled;
            ASSERT_EQ(image.image().size(), QSize(1024, 1024));
            int differing = 0;
            for (int y = 0; y < 1024; ++y) {
                for (int x = 0; x < 1024; ++x)
                    differing += image.image().pixel(x, y) != qRgba(200, 100, 50, 128);
            }
            EXPECT_EQ(differing, 0) << compression << tiled;
        }
    }
    for (const int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
        const OvSourceImage image(uniformPng(folder.filePath("uniform.png"), interlace));
        ASSERT_TRUE(image.isValid()) << interlace;
        EXPECT_EQ(deepPixels(image), std::vector(1024 * 1024, Pixel16{0, 0, 0, 0})) << interlace;
    }

    // Of the formats whose data the toolkit reads, as tight as they come: the values of a bitmap and the
    // numbers of samples with no more than a space between them, codes that stand for the most pixels and
    // data that no bound can weigh.
    QByteArray plainGrey = "P2\n1000 1000\n255\n";
    QByteArray plainBitmap = "P1\n1000 1000\n";
    for (int sample = 1; sample < 1000 * 1000; ++sample)
        plainGrey += "7 ", plainBitmap += "1 ";
    QByteArray xbm = "#define b_width 4096\n#define b_height 4096\nstatic char b_bits[] = {";
    for (int value = 0; value < 4096 / 8 * 4096; ++value)
        xbm += value % 16 == 15 ? "0xff\n" : "0xff";
    QFile deep(uniformPng(folder.filePath("uniform.png"), PNG_INTERLACE_NONE));
    ASSERT_TRUE(deep.open(QIODevice::ReadOnly));
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
        QRgb corner;
    } tightest[] = {
        {"grey.pgm", plainGrey + "7", {1000, 1000}, qRgb(7, 7, 7)},
        {"bitmap.pbm", plainBitmap + "1", {1000, 1000}, qRgb(0, 0, 0)},
        {"bitmap.xbm", xbm + "};", {4096, 4096}, qRgb(0, 0, 0)},
        {"densest.gif", densestGif(4096), {4096, 4096}, qRgb(255, 255, 255)},
        {"deep.mng", mngOf(deep.readAll()), {1024, 1024}, qRgba(0, 0, 0, 0)},
        {"arithmetic.jpg", arithmeticJpeg(4096, 1, false), {4096, 4096}, qRgb(128, 128, 128)},
        {"progressive.jpg", arithmeticJpeg(2048, 3, true), {2048, 2048}, qRgb(128, 128, 128)},
    };
    for (const auto& [name, bytes, size, corner] : tightest) {
        const harness::DialogAnswerer user;
        const OvSourceImage image(writeFile(folder.filePath(name), bytes));
        ASSERT_TRUE(image.isValid()) << name;
        EXPECT_EQ(image.image().size(), size) << name;
        EXPECT_EQ(image.image().pixel(size.width() - 1, size.height() - 1), corner) << name;
        // Its last sample runs to the end, and "7" may be what a cut left of "70": it opens, and says so.
        EXPECT_EQ(user.boxes().size(), QByteArray(name) == "grey.pgm" ? 1 : 0) << name;
    }
    EXPECT_LT(tightest[5].bytes.size(), 1000) << "no bound can weigh it";

    QImage grey(4096, 4096, QImage::Format_Grayscale8);
    grey.fill(128);
    for (const char* format : {"jpeg", "bmp"}) {
        const QString path = folder.filePath(QString("grey.") + format);
        ASSERT_TRUE(grey.save(path, format, 0));
        const OvSourceImage image(path);
        ASSERT_TRUE(image.isValid()) << format;
        EXPECT_EQ(image.image().size(), grey.size());
        EXPECT_EQ(image.image().pixel(4095, 4095), qRgb(128, 128, 128)) << format;
    }
}

QByteArray littleEndian(auto value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
}

/// A BMP with a 40-byte info header: `palette` colours, each index i blue i, green 255 - i and red i / 2,
/// then `pixels` as they are stored.
QByteArray bmpFile(qint32 width, qint32 height, quint16 bits, quint32 compression, int palette,
                   const QByteArray& pixels)
{
    const auto pixelsAt = quint32(14 + 40 + 4 * palette);
    QByteArray bytes = "BM" + littleEndian(quint32(pixelsAt + pixels.size())) + littleEndian(quint32(0)) +
                       littleEndian(pixelsAt) + littleEndian(quint32(40)) + littleEndian(width) +
                       littleEndian(height) + littleEndian(quint16(1)) + littleEndian(bits) +
                       littleEndian(compression) + littleEndian(quint32(pixels.size())) +
                       littleEndian(quint32(2835)) + littleEndian(quint32(2835)) +
                       littleEndian(quint32(palette)) + littleEndian(quint32(0));
    for (int index = 0; index < palette; ++index)
        bytes += QByteArray(1, char(index)) + char(255 - index) + char(index / 2) + '\0';
    return bytes + pixels;
}

QRgb paletteColour(int index)
{
    return qRgb(index / 2, 255 - index, index);
}

struct SoundFile {
    QString name;
    QByteArray bytes;
    QImage pixels;
};

/// A 24-bit BMP whose last row lacks the padding that would round it to four bytes.
SoundFile unpaddedBmp()
{
    const QImage picture = harness::noisePicture(3, 2).convertToFormat(QImage::Format_RGB32);
    QByteArray rows;
    for (int y = picture.height(); y-- > 0;) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            rows += QByteArray(1, char(qBlue(pixel))) + char(qGreen(pixel)) + char(qRed(pixel));
        }
        if (y > 0)
            rows += QByteArray(3, '\0');
    }
    return {"unpadded.bmp", bmpFile(3, 2, 24, 0, 0, rows), picture};
}

/// A run-length coded picture of 8 bits that ends early with the end of its bitmap, the rest of which is the
/// first colour.
SoundFile endedRunLengths(const QString& name, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(paletteColour(0));
    for (int x = 0; x < 3; ++x)
        picture.setPixel(x, height - 1, paletteColour(5));
    // A move of two across and one up, then two of the ninth colour.
    picture.setPixel(5, height - 2, paletteColour(9));
    picture.setPixel(6, height - 2, paletteColour(9));
    constexpr quint32 runLength8 = 1;
    const QByteArray codes = QByteArray::fromHex("0305 00020201 0209 0001");
    return {name, bmpFile(width, height, 8, runLength8, 256, codes), picture};
}

/// A run-length coded picture of 8 bits, 2 x 2, whose codes fill it row by row and stop without the end of
/// the bitmap.
SoundFile filledRunLengths()
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(paletteColour(3));
    picture.setPixel(0, 1, paletteColour(1));
    picture.setPixel(1, 1, paletteColour(1));
    constexpr quint32 runLength8 = 1;
    return {"filled.bmp", bmpFile(2, 2, 8, runLength8, 256, QByteArray::fromHex("0201 0000 0203")), picture};
}

QByteArray encoded(const QImage& picture, const char* format)
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&file, format)) << format;
    return file.data();
}

/// The picture as the toolkit reads the bytes by their contents, turned upright.
QImage byContents(QByteArray bytes)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    return reader.read();
}

// Whatever the name says, by every door: opened (also from the recent files, the command line or a host),
// dropped or pasted as a file, or as its bytes.
TEST(ClaimedSize, SoundFilesOpenByTheirContentsWhateverTheirNames)
{
    const QTemporaryDir folder;
    const QImage noise = harness::noisePicture(20, 10);
    const QByteArray turned = harness::turnedJpeg(noise, 6);
    // One pixel of the second of two colours, which the toolkit reads but does not write.
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024c01003b");
    // Turned by their tags: the first for the toolkit's reader, the second for our own.
    const QByteArray turnedTiff =
        tiffFile(noise, {8, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, ORIENTATION_RIGHTTOP});
    const QByteArray turnedDeepTiff =
        tiffFile(noise, {16, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, ORIENTATION_LEFTBOT});
    const QImage turnedTiffShown =
        shownByToolkit(tiffFile(noise, {8, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, ORIENTATION_LEFTBOT}));
    ASSERT_EQ(shownByToolkit(turnedTiff).size(), QSize(10, 20)) << "upright";
    ASSERT_EQ(turnedTiffShown.size(), QSize(10, 20)) << "upright";
    std::vector<SoundFile> cases{
        {"photo.png", turned, byContents(turned)},
        {"picture.jpg", encoded(noise, "png"), noise},
        {"picture.tif", encoded(noise, "bmp"), noise},
        {"picture.png", encoded(noise.convertToFormat(QImage::Format_RGB888), "tiff"), noise},
        {"picture.bmp", gif, byContents(gif)},
        unpaddedBmp(),
        endedRunLengths("ended.bmp", 2048, 1024), // more than its bytes would hold by any rate
        endedRunLengths("ended.jpg", 64, 64),
        {"turned.tif", turnedTiff, shownByToolkit(turnedTiff)},
        {"turned.png", turnedDeepTiff, turnedTiffShown},
        filledRunLengths(),
    };
    // Whole but for the end: the marker of a JPEG, the chunk of a PNG, wholly or in part.
    const QByteArray jpeg = encoded(noise, "jpeg");
    const QByteArray progressive = harness::jpegFile(noise, true);
    const QByteArray png = encoded(noise, "png");
    cases.push_back({"unended.jpg", jpeg.chopped(2), byContents(jpeg)});
    cases.push_back({"unended.png", jpeg.chopped(1), byContents(jpeg)});
    cases.push_back({"progressive.jpg", progressive.chopped(2), byContents(progressive)});
    cases.push_back({"unended.png", png.chopped(12), noise});
    cases.push_back({"unended.png", png.chopped(7), noise});
    // Whole GIFs, and one that lacks its trailer, or its trailer and the end of its last chain of data
    // blocks, whose codes hold every pixel. Of an animated one, the first picture is read, which is whole
    // before the second ends.
    const QImage gifPicture = cutshort::gifPicture();
    const QByteArray noiseGif = cutshort::gifFile();
    const QByteArray animated = cutshort::gifFile({2, false, true});
    cases.push_back({"picture.gif", noiseGif, gifPicture});
    cases.push_back({"unended.gif", noiseGif.chopped(1), gifPicture});
    cases.push_back({"unended.png", noiseGif.chopped(2), gifPicture});
    cases.push_back({"interlaced.gif", cutshort::gifFile({1, true, false}), gifPicture});
    cases.push_back({"noted.gif", cutshort::gifFile({1, false, true}), gifPicture});
    cases.push_back({"animated.gif", animated, gifPicture});
    cases.push_back({"animated.gif", animated.first(animated.size() * 3 / 4), gifPicture});
    // An XBM, also without what follows its last value.
    const QImage mono = noise.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const QByteArray xbm = encoded(mono, "xbm");
    cases.push_back({"picture.xbm", xbm, byContents(xbm)});
    cases.push_back({"unended.xbm", xbm.first(xbm.lastIndexOf("0x") + 4), byContents(xbm)});
    // Misnamed, and after a comment.
    cases.push_back({"picture.png", xbm, byContents(xbm)});
    cases.push_back({"commented.xbm", "/* drawn by hand */\n" + xbm, byContents(xbm)});
    // A PGM whose comments follow its numbers at once.
    const QByteArray commented = "P5 3# wide\n2 255# deep\n" + QByteArray::fromHex("102030405060");
    cases.push_back({"commented.pgm", commented, byContents(commented)});
    // The toolkit takes the line after the first for the height, whatever it names, and needs no brace.
    const QByteArray spot = "#define a_width 8\n#define a_x_hot 1\n#define a_height 9000\n{0x01};";
    const QByteArray unbraced = QByteArray(xbm).replace("{", "");
    cases.push_back({"spot.xbm", spot, byContents(spot)});
    cases.push_back({"unbraced.xbm", unbraced, byContents(unbraced)});
    ASSERT_EQ(byContents(spot).size(), QSize(8, 1)) << "the spot is the height";
    // A TGA, which the toolkit knows by its end; by its start it would take it for an icon.
    const QByteArray tga = cutshort::tgaFile(noise);
    cases.push_back({"picture.tga", tga, noise});
    cases.push_back({"picture.png", tga, noise});
    cases.push_back({"named.tga", cutshort::tgaFile(noise, "the words that identify it"), noise});
    cases.push_back({"named.ico", cutshort::tgaFile(noise, "named"), noise});
    // Whole but for the end of that signature, the last character or all but the first four.
    cases.push_back({"unended.tga", tga.chopped(1), noise});
    cases.push_back({"unended.tga", tga.chopped(14), noise});
    cases.push_back({"unended.png", cutshort::tgaFile(noise, "named").chopped(5), noise});
    for (const char* format : {"webp", "ppm"}) {
        if (QImageReader::supportedImageFormats().contains(format))
            cases.push_back({"picture.jpg", encoded(noise, format), byContents(encoded(noise, format))});
    }
    ASSERT_EQ(cases[0].pixels.size(), QSize(10, 20)) << "upright";

    for (const auto& [name, bytes, pixels] : cases) {
        const QString path = writeFile(folder.filePath(name), bytes);
        const harness::DialogAnswerer user;
        const OvSourceImage opened(path);
        EXPECT_EQ(harness::differingPixels(opened.image(), pixels), 0) << qPrintable(name);

        QImageReader reader(path);
        const NamedImage dropped(readWithinLimit(reader), QUrl::fromLocalFile(path), bytes);
        EXPECT_FALSE(dropped.isNull()) << qPrintable(name);
        EXPECT_EQ(harness::differingPixels(OvSourceImage(dropped).image(), pixels), 0) << qPrintable(name);
        EXPECT_EQ(user.boxes().size(), 0) << qPrintable(name);
    }

    // Our own readers take what is theirs by its contents too.
    HostRow deep({{0x1234, 0x5678, 0x9ABC, 0x8000}, {0x0A00, 0x1400, 0x1E00, 0x2800}});
    for (const auto& [type, name] : {std::pair{OvSourceImage::PngExport, "deep.tif"},
                                     std::pair{OvSourceImage::TiffExport, "deep.png"}}) {
        deep.image.setFilename(folder.filePath(type == OvSourceImage::PngExport ? "deep.png" : "deep.tif"));
        deep.image.setExportType(type);
        ASSERT_TRUE(deep.image.save());
        const std::vector<Pixel16> pixels = deepPixels(OvSourceImage(deep.image.filename()));
        ASSERT_EQ(pixels.size(), 2U);
        const QString path = folder.filePath(name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(deep.image.filename(), path));
        const OvSourceImage opened(path);
        EXPECT_EQ(deepPixels(opened), pixels) << name;
        EXPECT_EQ(opened.exportType(), type) << name;
    }
    // Our PNG reader takes one that lacks its end chunk, at its depth.
    const QByteArray deepPng = cutshort::wholeFiles()[1].bytes;
    const std::vector<Pixel16> pixels =
        deepPixels(OvSourceImage(writeFile(folder.filePath("whole16.png"), deepPng)));
    ASSERT_EQ(pixels.size(), std::size_t(cutshort::width * cutshort::height));
    for (const int missing : {12, 5}) {
        const harness::DialogAnswerer user;
        const OvSourceImage opened(writeFile(folder.filePath("unended16.png"), deepPng.chopped(missing)));
        EXPECT_EQ(deepPixels(opened), pixels) << missing;
        EXPECT_EQ(opened.imageMaster(), OvSourceImage::Rgba16Master) << missing;
        const OvSourceImage received(
            NamedImage({}, QUrl::fromLocalFile(opened.filename()), deepPng.chopped(missing)));
        EXPECT_EQ(deepPixels(received), pixels) << missing;
        EXPECT_TRUE(user.boxes().isEmpty()) << missing;
    }
}

bool endsEarly(QByteArray bytes, const char* format)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    return endsBeforeItsPicture(file, format);
}

/// The toolkit's picture of the bytes, by their contents or as the format that a name gives.
QImage decoded(QByteArray bytes, const char* format = "")
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    return QImageReader(&file, format).read();
}

// Only the structure tells, and not the damage that the file may hold.
TEST(ClaimedSize, AFileEndsEarlyWhereItsStructureRunsPastItsEnd)
{
    // The directory first, and the strips after the values that do not fit in it.
    const QByteArray tiff = claimingTiff({4, 8, COMPRESSION_NONE, false, PLANARCONFIG_CONTIG, 80, 5, 4});
    const qsizetype directoryEnd = 8 + 2 + 12 * qFromLittleEndian<quint16>(tiff.constData() + 8) + 4;
    QByteArray nextDirectoryAfterTheEnd = tiff;
    qToLittleEndian(quint32(tiff.size() + 100), nextDirectoryAfterTheEnd.data() + directoryEnd - 4);

    // With offsets of eight bytes, and its directory last.
    const QTemporaryDir folder;
    TIFF* writer = TIFFOpen(qPrintable(folder.filePath("big.tif")), "w8");
    TIFFSetField(writer, TIFFTAG_IMAGEWIDTH, 5);
    TIFFSetField(writer, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(writer, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(writer, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(writer, TIFFTAG_ROWSPERSTRIP, 1);
    for (int y = 0; y < 4; ++y)
        TIFFWriteScanline(writer, std::array<quint8, 5>{}.data(), y, 0);
    TIFFClose(writer);
    const QByteArray big = harness::contentsOf(folder.filePath("big.tif"));
    ASSERT_EQ(big.first(4), QByteArray("II+\0", 4));

    const QByteArray png = claimingPng(8, PNG_COLOR_TYPE_RGB);
    const QByteArray damagedPng = QByteArray(png).replace(png.indexOf("IDAT") + 4, 1, "\xFF");

    const auto [name, stored, pixels] = unpaddedBmp();
    const QByteArray bmp = stored + QByteArray(3, '\0');
    const QByteArray ended = endedRunLengths("", 64, 64).bytes;
    const QByteArray palette = bmpFile(2, 2, 8, 0, 256, QByteArray(8, '\1'));
    const QByteArray filled = filledRunLengths().bytes;
    constexpr quint32 runLength8 = 1;
    // Four pixels as they are: cut, the last row lacks them, and only their padding else.
    const QByteArray literal = bmpFile(4, 1, 8, runLength8, 256, QByteArray::fromHex("0004 01020304"));
    const QByteArray oddLiteral = bmpFile(3, 1, 8, runLength8, 256, QByteArray::fromHex("0003 01020300"));

    const QImage noise = harness::noisePicture(40, 30);
    const QByteArray jpeg = encoded(noise, "jpeg");
    const QByteArray progressive = harness::jpegFile(noise, true);
    const QByteArray lastScan = progressive.first(progressive.lastIndexOf("\xFF\xDA"));
    // Arithmetic codes may stop anywhere: only their markers tell what is missing.
    const QByteArray arithmetic = arithmeticJpeg(64, 3, false);
    const QByteArray arithmeticInTurn = arithmeticJpeg(64, 3, true);
    const QByteArray noisyArithmetic = cutshort::arithmeticJpeg(harness::noisePicture(64, 64));
    const QByteArray noisyInTurn = cutshort::arithmeticJpeg(harness::noisePicture(64, 64), true);

    struct Case {
        const char* format;
        QByteArray bytes;
        bool endsEarly;
    };
    std::vector<Case> cases{
        {"tiff", tiff, false},
        {"tiff", tiff.chopped(1), true},
        {"tiff", tiff.first(directoryEnd + 2), true},
        {"tiff", tiff.first(directoryEnd - 6), true},
        {"tiff", tiff.first(6), true},
        {"tiff", nextDirectoryAfterTheEnd, true},
        {"tiff", big, false},
        {"tiff", big.first(big.size() / 2), true},
        {"tiff", big.chopped(1), true},
        {"tiff", png, false},
        {"png", png, false},
        {"png", damagedPng, false},
        {"png", png + "trailing", false},
        {"png", png.chopped(1), true},
        {"png", png.chopped(12), true}, // no end
        {"png", png.chopped(20), true},
        {"png", png.first(12), true},
        {"png", tiff, false},
        {"bmp", bmp, false},
        {"bmp", stored, false},
        {"bmp", stored.chopped(1), true},
        {"bmp", palette, false},
        {"bmp", palette.first(14 + 40 + 100), true},
        {"bmp", palette.first(20), true},
        {"bmp", ended, false},
        {"bmp", ended.chopped(2), true},
        {"bmp", filled, false},
        {"bmp", filled.chopped(2), true},
        {"bmp", literal, false},
        {"bmp", literal.chopped(2), true},
        {"bmp", oddLiteral.chopped(1), false},
        {"jpeg", jpeg, false},
        {"jpeg", jpeg.chopped(1), false},
        {"jpeg", jpeg.chopped(2), false},
        {"jpeg", jpeg.first(jpeg.size() / 2), true},
        {"jpeg", jpeg.chopped(40), true},
        {"jpeg", jpeg.first(jpeg.indexOf("\xFF\xDA") + 4), true}, // within the scan's header
        {"jpeg", progressive.chopped(2), false},
        {"jpeg", progressive.first(progressive.size() * 2 / 3), true},
        {"jpeg", progressive.chopped(3), true}, // a byte of the last scan's data
        {"jpeg", lastScan, true},               // between scans: the last is missing
        {"jpeg", arithmetic, false},
        {"jpeg", arithmetic.chopped(2), false},
        {"jpeg", arithmetic.first(arithmetic.indexOf("\xFF\xDA") + 4), true},
        {"jpeg", arithmeticInTurn.chopped(2), false},
        {"jpeg", arithmeticInTurn.first(arithmeticInTurn.lastIndexOf("\xFF\xDA")), true},
        // Where its data runs out before the last row of blocks, the rows after come of nothing in the file.
        {"jpeg", noisyArithmetic, false},
        {"jpeg", noisyArithmetic.chopped(2), false},
        {"jpeg", noisyArithmetic.first(noisyArithmetic.size() / 2), true},
        {"jpeg", noisyArithmetic.first(noisyArithmetic.size() * 3 / 4), true},
        {"jpeg", noisyInTurn.chopped(2), false},
        {"jpeg", noisyInTurn.first((noisyInTurn.lastIndexOf("\xFF\xDA") + noisyInTurn.size()) / 2), true},
    };

    // Of a GIF, the chain of data blocks of the picture that is read, as far as its codes go.
    const QByteArray gif = cutshort::gifFile();
    const QByteArray interlaced = cutshort::gifFile({1, true, false});
    const QByteArray animated = cutshort::gifFile({2, false, true});
    constexpr qsizetype screenEnd = 13 + 256 * 3;
    const qsizetype secondFrame = animated.lastIndexOf("\x21\xF9\x04");
    const QByteArray xbm = encoded(harness::noisePicture(20, 10).convertToFormat(QImage::Format_Mono), "xbm");
    cases.insert(
        cases.end(),
        {
            {"gif", gif, false},
            {"gif", gif.chopped(1), false},
            {"gif", gif.chopped(2), false}, // its codes hold every pixel
            {"gif", gif.first(gif.size() / 2), true},
            {"gif", gif.first(gif.size() * 9 / 10), true},
            {"gif", gif.first(gif.size() * 99 / 100), true},
            {"gif", gif.first(gif.size() - 4), true},
            {"gif", gif.first(4), true},
            {"gif", gif.first(11), true},                       // in the screen's description
            {"gif", gif.first(screenEnd - 1), true},            // in the colours
            {"gif", gif.first(screenEnd), true},                // before the picture
            {"gif", gif.first(screenEnd + 5), true},            // in the picture's description
            {"gif", gif.first(screenEnd + 11), true},           // before its data
            {"gif", animated.first(screenEnd + 10), true},      // in the loop's extension
            {"gif", animated.first(screenEnd + 19 + 10), true}, // in the comment
            {"gif", animated.first(secondFrame / 2), true},
            {"gif", animated.first(secondFrame), false},
            {"gif", animated.first(secondFrame + 30), false},
            {"gif", interlaced.first(interlaced.size() / 2), true},
            {"gif", gif.first(screenEnd) + 'X', false}, // damaged: no block begins so
            // Codes of 59 bits, which no decoder takes, and no data: damaged, since it ends as a GIF does.
            {"gif", QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQBMAQA7"), false},
            {"gif", QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQBMAQA="), true},
            {"gif", png, false},
            {"xbm", xbm, false},
            {"xbm", xbm.first(xbm.lastIndexOf("0x") + 4), false},
            {"xbm", xbm.first(xbm.lastIndexOf("0x") + 3), true},
            {"xbm", xbm.first(xbm.size() / 2), true},
            {"xbm", xbm.first(20), true},
            // Of rows beyond any picture that can be opened, some beyond what a number can count.
            {"xbm", xbm.first(xbm.indexOf('{')).replace("_height 10", "_height 1000000000000000") + "{",
             false},
            {"xbm", xbm.first(xbm.indexOf('{')).replace("_height 10", "_height 3272222222222222222") + "{",
             false},
            {"xbm", png, false},
        });

    // Of a WebP, the end that its RIFF header gives; the toolkit takes no part of one cut short.
    const QByteArray webp = encoded(noise, "webp");
    ASSERT_TRUE(webp.startsWith("RIFF"));
    QByteArray claimingTooLittle = webp;
    qToLittleEndian(quint32(2), claimingTooLittle.data() + 4);
    cases.insert(cases.end(), {
                                  {"webp", webp, false},
                                  {"webp", webp + "trailing", false},
                                  {"webp", webp.chopped(1), true},
                                  {"webp", webp.first(webp.size() / 2), true},
                                  {"webp", webp.first(12), true}, // the header alone
                                  {"webp", webp.first(6), true},  // within the header
                                  {"webp", claimingTooLittle.chopped(1), false},
                                  {"webp", webp.first(8) + "WAVE", false},
                                  {"webp", png, false},
                                  {"png", webp, false},
                              });

    // Of a PBM, PGM or PPM whose samples are bytes, the rows that its header gives.
    const QByteArray ppm = encoded(noise, "ppm");
    const QByteArray pgm = encoded(noise.convertToFormat(QImage::Format_Grayscale8), "pgm");
    const QByteArray pbm = encoded(noise.convertToFormat(QImage::Format_Mono), "pbm");
    ASSERT_TRUE(ppm.startsWith("P6") && pgm.startsWith("P5") && pbm.startsWith("P4"));
    const QByteArray deepPgm = "P5\n# two bytes a sample\n3 2\n65535\n" + QByteArray(12, '\x7F');
    cases.insert(cases.end(), {
                                  {"ppm", ppm, false},
                                  {"ppm", ppm + "trailing", false},
                                  {"ppm", ppm.chopped(1), true},
                                  {"ppm", ppm.first(ppm.size() / 2), true},
                                  {"ppm", ppm.first(4), true}, // within the header
                                  {"pgm", pgm, false},
                                  {"pgm", pgm.chopped(1), true},
                                  {"pbm", pbm, false},
                                  {"pbm", pbm.chopped(1), true},
                                  {"pgm", deepPgm, false},
                                  {"pgm", deepPgm.chopped(1), true},
                                  {"pgm", deepPgm.first(14), true}, // within the comment
                                  // Samples as numbers, and each digit a number of a bitmap's.
                                  {"ppm", "P3\n2 1\n255\n1 2 3 4 5 # six\n67", false},
                                  {"ppm", "P3\n2 1\n255\n1 2 3 4 5 # six\n", true},
                                  {"ppm", "P3\n2 1\n255\n1 2 3\n", true},
                                  {"pgm", "P2\n2 2\n65535\n1000 20000\n3", true},
                                  {"pbm", "P1\n3 2\n011\n10", true},
                                  {"pbm", "P1\n3 2\n011\n100", false},
                                  {"pgm", "P2\n2 2\n255\n1 x 3 4", false}, // damaged
                                  {"ppm", "P6\n2 x\n255\n", false},        // damaged
                                  // A comment may follow a number at once.
                                  {"pgm", "P5 3# wide\n2 255# deep\n" + QByteArray(6, '\x7F'), false},
                                  {"pgm", "P5 3# wide\n2 255# deep\n" + QByteArray(5, '\x7F'), true},
                                  {"ppm", png, false},
                              });

    // Of an icon, the data of its first picture, which is the one that is read, as its directory gives it.
    const QByteArray ico = encoded(noise, "ico");
    const QByteArray small = encoded(noise.scaled(16, 12), "ico");
    const auto entryOf = [](const QByteArray& single, quint32 at) {
        QByteArray entry = single.mid(6, 16);
        qToLittleEndian(at, entry.data() + 12);
        return entry;
    };
    // Two pictures, the first one's data last; and a PNG within, as icons of 256 pixels hold them.
    const QByteArray two = QByteArray::fromHex("000001000200") + entryOf(ico, 38 + small.size() - 22) +
                           entryOf(small, 38) + small.mid(22) + ico.mid(22);
    const QByteArray noisePng = encoded(noise, "png");
    QByteArray withPng = QByteArray::fromHex("000001000100281e000001002000") + QByteArray(8, '\0') + noisePng;
    qToLittleEndian(quint32(noisePng.size()), withPng.data() + 14);
    qToLittleEndian(quint32(22), withPng.data() + 18);
    ASSERT_EQ(decoded(two).size(), noise.size());
    ASSERT_EQ(decoded(withPng).size(), noise.size());
    cases.insert(cases.end(), {
                                  {"ico", ico, false},
                                  {"ico", ico.chopped(1), true},
                                  {"ico", ico.first(ico.size() / 2), true},
                                  {"ico", ico.first(21), true}, // within the first entry
                                  {"ico", two, false},
                                  {"ico", two.first(38 + small.size()), true},
                                  {"ico", withPng, false},
                                  {"ico", withPng.chopped(1), true},
                                  {"ico", QByteArray::fromHex("000001000000"), false}, // no pictures
                                  {"ico", png, false},
                              });

    // Of a TGA of colours stored as they are, the pixels that its header gives; the toolkit knows one by the
    // signature at its end, and takes one that has lost it for no picture, or for an icon.
    const QByteArray tga = cutshort::tgaFile(noise);
    const QByteArray unsignedTga = tga.chopped(26);
    const QByteArray named = cutshort::tgaFile(noise, "named");
    QByteArray runLengths = tga;
    runLengths[2] = 10;
    ASSERT_EQ(decoded(tga, "tga").size(), noise.size());
    ASSERT_EQ(decoded(named, "tga").size(), noise.size());
    for (const char* format : {"tga", "ico", ""}) {
        cases.insert(cases.end(), {
                                      {format, tga, false},
                                      {format, unsignedTga, false},
                                      {format, unsignedTga.chopped(1), true},
                                      {format, tga.first(tga.size() / 2), true},
                                      {format, named.first(named.size() * 9 / 10), true},
                                      {format, tga.first(19), true},
                                      {format, tga.first(17), true},  // all but its descriptor
                                      {format, tga.first(16), false}, // no depth to know it by
                                      // Within the signature, or within the offsets before it, which an
                                      // older kind's last pixels may be.
                                      {format, tga.chopped(15), true},
                                      {format, tga.chopped(17), true},
                                      {format, tga.chopped(18), false},
                                      {format, tga.chopped(25), false},
                                      {format, named.chopped(16), true},
                                      {format, runLengths.first(runLengths.size() / 2), false},
                                      {format, png, false},
                                  });
    }

    // Of an XPM, the strings of its colours and rows.
    const QByteArray xpm = encoded(noise, "xpm");
    const qsizetype lastRow = xpm.lastIndexOf('"');
    const QByteArray commented =
        "/* XPM */\nstatic char *p[] = {\n/* columns rows colors chars-per-pixel */\n"
        "\"2 1 1 1 \",\n\"a c #FF0000\",\n/* pixels */\n\"aa\"\n};\n";
    ASSERT_EQ(decoded(commented).size(), QSize(2, 1));
    cases.insert(cases.end(),
                 {
                     {"xpm", xpm, false},
                     {"xpm", xpm.first(lastRow + 1), false}, // without the end of the array
                     {"xpm", xpm.first(lastRow), true},
                     {"xpm", xpm.first(xpm.size() / 2), true},
                     {"xpm", xpm.first(xpm.indexOf('"') + 4), true}, // within the first string
                     {"xpm", commented, false},
                     {"xpm", commented.first(commented.size() - 5), true},
                     {"xpm", "/* XPM */\n\"2 x 1 1\",\n", false}, // damaged
                     // The toolkit takes no comment for one, and this one's string is not a header.
                     {"xpm", "/* XPM */\n/* a \"quoted\" word */\n\"2 1 1 1\",\n", false},
                     {"xpm", "/* XPM */\n\"2 1 1 1\",\n\"a c #FF0000\",\n\"a\"};", false},
                     {"xpm", png, false},
                 });
    // Of an MNG, its chunks to the one that ends the whole; of an ICNS, the length that its header gives; of
    // a WBMP, the rows that its header gives.
    const QByteArray mng = mngOf(encoded(noise, "png"));
    const QByteArray icns = encoded(noise.scaled(32, 32), "icns");
    const QByteArray wbmp = encoded(noise.convertToFormat(QImage::Format_Mono), "wbmp");
    ASSERT_TRUE(icns.startsWith("icns") && wbmp.startsWith(QByteArray::fromHex("0000281e")));
    cases.insert(cases.end(), {
                                  {"mng", mng, false},
                                  {"mng", mng.chopped(1), true},
                                  {"mng", mng.first(mng.indexOf("IEND") + 8), true}, // no end of the whole
                                  {"mng", mng.first(mng.size() / 2), true},
                                  {"mng", png, false},
                                  {"icns", icns, false},
                                  {"icns", icns.chopped(1), true},
                                  {"icns", icns.first(6), true},
                                  {"icns", icns + "trailing", false},
                                  {"wbmp", wbmp, false},
                                  {"wbmp", wbmp.chopped(1), true},
                                  {"wbmp", wbmp.first(3), true}, // within the header
                                  {"wbmp", QByteArray::fromHex("0000ffffffffff01"), false}, // damaged
                                  {"wbmp", png, false},
                              });
    for (const auto& [format, bytes, expected] : cases)
        EXPECT_EQ(endsEarly(bytes, format), expected) << format << " " << bytes.size();
}

// A mark of its format's end at the file's end tells damage, not a cut, where a part points past it; nowhere
// else, and of no other file.
TEST(ClaimedSize, AFileThatEndsWithTheMarkOfItsEndIsDamagedNotCut)
{
    const auto endOf = [](QByteArray bytes, const char* format) {
        QBuffer file(&bytes);
        file.open(QIODevice::ReadOnly);
        return fileEndOf(file, format);
    };
    for (const auto& [name, format, bytes] : cutshort::damagedFiles()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(endOf(bytes, format), FileEnd::damaged);
        EXPECT_FALSE(endsEarly(bytes, format));
        // Cut within the mark, or with bytes after it, it may have been cut.
        const bool text = std::string_view(format) == "xbm" || std::string_view(format) == "xpm";
        EXPECT_EQ(endOf((text ? bytes.trimmed() : bytes).chopped(1), format), FileEnd::cut);
        EXPECT_EQ(endOf(bytes + "trailing", format), FileEnd::cut);
    }
    // White space may follow an XBM's or an XPM's end, and the mark of one format ends no other.
    const std::vector<cutshort::DamagedFile> damaged = cutshort::damagedFiles();
    const auto ofFormat = [&](std::string_view format) {
        return std::ranges::find(damaged, format, &cutshort::DamagedFile::format)->bytes;
    };
    const QByteArray xbm = ofFormat("xbm");
    const QByteArray xpm = ofFormat("xpm");
    EXPECT_EQ(endOf(xbm + " \n\n", "xbm"), FileEnd::damaged);
    EXPECT_EQ(endOf(xpm + "\n", "xpm"), FileEnd::damaged);
    // Cut just after bytes that are the mark but end no picture of the file's own, such as a thumbnail's.
    for (const auto& [name, format, whole, cutAt] : cutshort::cutByChanceFiles()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(endOf(whole, format), FileEnd::whole);
        EXPECT_EQ(endOf(whole.first(cutAt), format), FileEnd::cut);
    }
    const QByteArray png = cutshort::toolkitFile(harness::noisePicture(40, 30), "png");
    const QByteArray ofPng = png.right(12);
    EXPECT_EQ(endOf(png, "png"), FileEnd::whole);
    EXPECT_EQ(endOf(png.first(png.size() / 2) + ofPng, "png"), FileEnd::damaged);
    EXPECT_EQ(endOf(ofFormat("jpeg").chopped(2) + ofPng, "jpeg"), FileEnd::cut);
    EXPECT_EQ(endOf(cutshort::mngFile(png).first(cutshort::mngFile(png).indexOf("IEND") + 8), "mng"),
              FileEnd::cut);
}

// Arithmetic codes that end with the file, where no row of blocks tells that data is missing, may have been
// cut or be whole; the decoder of Huffman's codes tells.
TEST(ClaimedSize, AFileThatMayHaveBeenCutIsToldApart)
{
    const auto endOf = [](QByteArray bytes, const char* format) {
        QBuffer file(&bytes);
        file.open(QIODevice::ReadOnly);
        return fileEndOf(file, format);
    };
    // Four rows of blocks, each of about as many bytes.
    const QByteArray noisy = cutshort::arithmeticJpeg(harness::noisePicture(64, 64));
    const qsizetype data = noisy.lastIndexOf("\xFF\xDA") + 14;
    const qsizetype row = (noisy.size() - 2 - data) / 4;
    const QByteArray huffman = encoded(harness::noisePicture(64, 64), "jpeg");
    const struct {
        const char* format;
        QByteArray bytes;
        FileEnd end;
    } cases[] = {
        {"jpeg", noisy, FileEnd::whole},
        {"jpeg", noisy.chopped(2), FileEnd::mayBeCut},
        {"jpeg", noisy.chopped(2 + row / 2), FileEnd::mayBeCut},  // within the last row
        {"jpeg", noisy.first(data + row / 2), FileEnd::mayBeCut}, // within the first
        {"jpeg", noisy.first(data + row * 3 / 2), FileEnd::cut},  // rows after it come of nothing
        {"jpeg", huffman.chopped(2), FileEnd::whole},
        {"jpeg", huffman.chopped(2 + 100), FileEnd::cut},
    };
    for (const auto& [format, bytes, end] : cases)
        EXPECT_EQ(endOf(bytes, format), end) << format << " " << bytes.size();
}

/// Tells on standard error whether a JPEG is known to end early, in a child process with little memory.
[[noreturn]] void jpegEndsEarlyWithLittleMemory(const QByteArray& bytes)
{
    limitMemory(rlim_t(32) << 20);
    std::fputs(endsEarly(bytes, "jpeg") ? "ends early\n" : "not known to end early\n", stderr);
    std::fflush(stderr);
    std::_Exit(0);
}

// Its decoder keeps every block of a progressive picture; without the memory for them, nothing is known.
TEST(ClaimedSize, AJpegIsNotSaidToEndEarlyWhereItsDecodingRunsOutOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QImage grey(4096, 4096, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    const QByteArray progressive = harness::jpegFile(grey, true);
    const QByteArray unended = progressive.chopped(2);
    const QByteArray cut = progressive.chopped(3);
    ASSERT_FALSE(endsEarly(unended, "jpeg"));
    ASSERT_TRUE(endsEarly(cut, "jpeg"));
    EXPECT_EXIT(jpegEndsEarlyWithLittleMemory(unended), testing::ExitedWithCode(0),
                "^not known to end early\n$");
    EXPECT_EXIT(jpegEndsEarlyWithLittleMemory(cut), testing::ExitedWithCode(0), "^not known to end early\n$");
}

/// `jpeg` with `segments` application segments of the largest size after its start, which the decoder
/// passes over, or with as many bytes after it, written to `path` a segment at a time.
void writePaddedJpeg(const QString& path, const QByteArray& jpeg, int segments, bool after)
{
    const QByteArray segment = "\xFF\xE9\xFF\xFF" + QByteArray(0xFFFF - 2, 'x');
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(after ? jpeg : jpeg.first(2));
    for (int i = 0; i < segments; ++i)
        file.write(segment);
    if (!after)
        file.write(jpeg.sliced(2));
}

/// In a child process: writes each JPEG, tells on standard error how each ends, a digit each, and exits with
/// 0 where the resident memory grew by less than `allowance` meanwhile. The files go before it exits.
[[noreturn]] void tellLargeJpegEnds(const QString& folder, qint64 allowance)
{
    constexpr int segments = 1000; // 64 MB
    const QByteArray huffman = harness::jpegFile(harness::noisePicture(256, 256));
    const QByteArray progressive = harness::jpegFile(harness::noisePicture(256, 256), true);
    const QByteArray arithmetic = cutshort::arithmeticJpeg(harness::noisePicture(256, 256));
    const std::pair<QByteArray, bool> files[] = {
        {huffman.first(huffman.size() * 2 / 3), false},
        {progressive.first(progressive.size() * 2 / 3), false},
        {arithmetic.chopped(2), false},
        // Its table of codes runs past the end.
        {huffman.first(huffman.indexOf("\xFF\xC4") + 10) + "\xFF\xD9", false},
        {huffman, true},
    };
    QStringList paths;
    for (const auto& [jpeg, after] : files) {
        paths.push_back(folder + "/" + QString::number(paths.size()) + ".jpg");
        writePaddedJpeg(paths.back(), jpeg, segments, after);
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 before = statusKiB("VmRSS:") * 1024;
    for (const QString& path : paths) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "%d", int(fileEndOf(file, "jpeg")));
    }
    std::fputc('\n', stderr);
    QDir(folder).removeRecursively();
    exitByMemory(before, allowance);
}

// What tells a JPEG's end holds a block of it at a time, whatever the size of the file.
TEST(ClaimedSize, TellingHowALargeJpegEndsTakesTheMemoryOfABlock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QTemporaryDir folder;
    static_assert(int(FileEnd::cut) == 1 && int(FileEnd::damaged) == 2 && int(FileEnd::mayBeCut) == 3);
    EXPECT_EXIT(tellLargeJpegEnds(folder.path(), qint64(16) << 20), testing::ExitedWithCode(0), "^11320\n");
}

} // namespace

namespace {

/// Reads the whole TIFF at 16 bits in a child process that has room for its pixels and `allowance` besides,
/// and tells how the reading ended.
[[noreturn]] void readTiffWithLittleRoom(const QByteArray& bytes, rlim_t allowance)
{
    QByteArray copy = bytes;
    QBuffer file(&copy);
    file.open(QIODevice::ReadOnly);
    try {
        TiffReader reader(file);
        limitMemory(rlim_t(reader.size().width()) * rlim_t(reader.size().height()) * 8 + allowance);
        reader.read16();
        std::fputs("read\n", stderr);
    } catch (const ImageError& error) {
        std::fprintf(stderr, "refused: %s\n", error.what());
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
    }
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace

// libtiff takes the memory for a strip itself, where ours cannot be hooked, and tells its lack only in its
// complaints. A strip that finds no room is lack of memory, not a row that cannot be read.
TEST(ClaimedSize, ATiffWhoseStripFindsNoRoomIsToldAsLackOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray bytes = tifffiles::tiffFile(
        harness::noisePicture(1024, 1024),
        {16, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT, COMPRESSION_ADOBE_DEFLATE});
    ASSERT_GT(bytes.size(), 4 << 20);
    EXPECT_EXIT(readTiffWithLittleRoom(bytes, rlim_t(1) << 20), testing::ExitedWithCode(0),
                "(^|\n)out of memory\n");
    EXPECT_EXIT(readTiffWithLittleRoom(bytes, rlim_t(64) << 20), testing::ExitedWithCode(0), "(^|\n)read\n");
}

namespace {

/// Reads the bytes as the app does, in a child process whose address space may grow by no more than
/// `allowance`, and tells on standard error what came of it.
[[noreturn]] void readWithLittleRoom(const QByteArray& bytes, rlim_t allowance)
{
    QByteArray copy = bytes;
    QBuffer file(&copy);
    file.open(QIODevice::ReadOnly);
    QImageReader reader(&file);
    harness::capAddressSpace(allowance);
    ReadingFaults faults;
    try {
        const QImage image = readWithinLimit(reader, &faults);
        if (faults.tooLarge.isValid())
            std::fprintf(stderr, "too large: %d x %d\n", faults.tooLarge.width(), faults.tooLarge.height());
        else if (image.isNull())
            std::fprintf(stderr, "refused%s%s\n", faults.reason.isEmpty() ? "" : ": ",
                         qUtf8Printable(faults.reason));
        else
            std::fprintf(stderr, "read %d x %d\n", image.width(), image.height());
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
    }
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace

// The toolkit makes a GIF's picture of the size of its screen and an MNG's of the size of its frame, which a
// sound file may fill only in part: that is the room sought, and the size weighed against the limit.
TEST(ClaimedSize, AGifOrAnMngTakesTheRoomOfItsScreenOrFrame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren arena;
    // One pixel, on a screen whose sides are patched.
    const auto gifOnScreen = [](quint16 width, quint16 height) {
        QByteArray gif =
            QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024c01003b");
        qToLittleEndian(width, gif.data() + 6);
        qToLittleEndian(height, gif.data() + 8);
        return gif;
    };
    const QByteArray png = encoded(harness::noisePicture(4, 2), "png");
    constexpr rlim_t little = rlim_t(128) << 20;
    // Enough for the picture of 8000 pixels square, and for a copy of it.
    constexpr rlim_t enough = rlim_t(640) << 20;
    const struct {
        const char* name;
        QByteArray bytes;
        rlim_t allowance;
        const char* said;
    } cases[] = {
        {"small screen", gifOnScreen(64, 64), little, "read 64 x 64"},
        {"large screen", gifOnScreen(8000, 8000), little, "out of memory"},
        {"large screen with room", gifOnScreen(8000, 8000), enough, "read 8000 x 8000"},
        {"screen beyond the limit", gifOnScreen(20000, 20000), little, "too large: 20000 x 20000"},
        {"small frame", mngOf(png, {64, 64}), little, "read 64 x 64"},
        {"large frame", mngOf(png, {8000, 8000}), little, "out of memory"},
        {"large frame with room", mngOf(png, {8000, 8000}), enough, "read 8000 x 8000"},
        {"frame beyond the limit", mngOf(png, {20000, 20000}), little, "too large: 20000 x 20000"},
    };
    for (const auto& [name, bytes, allowance, said] : cases) {
        EXPECT_EXIT(readWithLittleRoom(bytes, allowance), testing::ExitedWithCode(0),
                    std::string("(^|\n)") + said + "\n")
            << name;
    }
}

namespace {

/// Takes the bytes in as the document takes a received file, in a child process whose address space may
/// grow by no more than `allowance`, and tells on standard error what came of it.
[[noreturn]] void receiveWithLittleRoom(const QByteArray& bytes, rlim_t allowance)
{
    QByteArray copy = bytes;
    QBuffer file(&copy);
    file.open(QIODevice::ReadOnly);
    harness::capAddressSpace(allowance);
    ReadingFaults faults;
    try {
        const std::unique_ptr<OvSourceImage> read = OvSourceImage::readReceivedFile(file, {}, {}, faults);
        if (read && read->isValid())
            std::fprintf(stderr, "taken %d x %d\n", read->image().width(), read->image().height());
        else
            std::fputs("refused\n", stderr);
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
    }
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace

// The toolkit's reader of a GIF keeps the picture that it made while it lives: the document takes it in its
// own format once the reader is gone, in the same memory, not in a second picture of the whole screen.
TEST(ClaimedSize, AGifIsTakenInTheRoomOfOnePicture)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren arena;
    QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024c01003b");
    qToLittleEndian(quint16(8000), gif.data() + 6);
    qToLittleEndian(quint16(8000), gif.data() + 8);
    // Room for the picture of 256 MB, and not for two.
    constexpr rlim_t allowance = rlim_t(400) << 20;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer of addresses gives a block that grows room of its own, and keeps what it frees from being
    // taken again for a while: there the conversion may need the room of a second picture.
    const char* const answers = "(^|\n)(taken 8000 x 8000|out of memory)\n";
#else
    const char* const answers = "(^|\n)taken 8000 x 8000\n";
#endif
    EXPECT_EXIT(receiveWithLittleRoom(gif, allowance), testing::ExitedWithCode(0), answers);
}

// A screen of no width or no height is no GIF's: the toolkit then makes that side as long as the first
// picture reaches, offset and all, and the other the screen's, so that a few bytes claim a gigabyte. Only a
// screen of no size at all, whose first picture lies at its corner, holds the picture that the file does.
TEST(ClaimedSize, AGifWhoseScreenHasNoSideIsRefusedBeforeItsRoomIsTaken)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren arena;
    // One pixel's codes for a picture of `width` x `height` at (`left`, `top`), on a screen whose sides are
    // patched; the toolkit makes up the pixels that the codes lack.
    const auto gifAt = [](quint16 screenWidth, quint16 screenHeight, quint16 left, quint16 top, quint16 width,
                          quint16 height) {
        QByteArray gif =
            QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024c01003b");
        qToLittleEndian(screenWidth, gif.data() + 6);
        qToLittleEndian(screenHeight, gif.data() + 8);
        qToLittleEndian(left, gif.data() + 20);
        qToLittleEndian(top, gif.data() + 22);
        qToLittleEndian(width, gif.data() + 24);
        qToLittleEndian(height, gif.data() + 26);
        return gif;
    };
    constexpr rlim_t little = rlim_t(128) << 20;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* said;
    } cases[] = {
        {"no width, a tall screen", gifAt(0, 63232, 4096, 0, 40, 30),
         "refused: The GIF's screen is 0 pixels wide"},
        {"no width", gifAt(0, 7, 3, 2, 5, 4), "refused: The GIF's screen is 0 pixels wide"},
        {"no height, a wide screen", gifAt(63232, 0, 0, 4096, 40, 30),
         "refused: The GIF's screen is 0 pixels high"},
        {"no size, the picture far from the corner", gifAt(0, 0, 16000, 16000, 1, 1),
         "refused: The GIF's screen has no size, and its first picture lies away from its corner"},
        {"no size, the picture away from the corner", gifAt(0, 0, 3, 0, 5, 4),
         "refused: The GIF's screen has no size, and its first picture lies away from its corner"},
        {"no size, the picture at the corner", gifAt(0, 0, 0, 0, 5, 4), "read 5 x 4"},
        {"a picture placed within the screen", gifAt(60, 50, 7, 9, 40, 30), "read 60 x 50"},
        {"a picture placed beyond the screen", gifAt(10, 10, 20, 20, 5, 5), "read 10 x 10"},
        {"a picture larger than the screen", gifAt(10, 10, 0, 0, 20, 20), "read 10 x 10"},
        {"a large screen, a small picture far in", gifAt(4136, 30000, 4096, 0, 40, 30), "out of memory"},
    };
    for (const auto& [name, bytes, said] : cases) {
        EXPECT_EXIT(readWithLittleRoom(bytes, little), testing::ExitedWithCode(0),
                    std::string("(^|\n)") + said + "\n")
            << name;
    }
}

// A picture within an MNG that is beyond the limit, in a frame that is not, is refused before the decoder
// takes the room for it.
TEST(ClaimedSize, AnMngThatHoldsAPictureBeyondTheLimitIsRefusedBeforeItsRoomIsTaken)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren arena;
    QByteArray mng = mngOf(encoded(harness::noisePicture(5, 4), "png"), {5, 4});
    const qsizetype header = mng.indexOf("IHDR") + 4;
    qToBigEndian(quint32(0xFFD80004), mng.data() + header + 4);
    constexpr rlim_t little = rlim_t(128) << 20;
    EXPECT_EXIT(readWithLittleRoom(mng, little), testing::ExitedWithCode(0),
                "(^|\n)refused: The MNG holds a picture larger than can be opened\n");
}

namespace {

/// How a JPEG's scans come.
enum class Scans { Interleaved, ComponentAScan, Progressive };

/// A JPEG of `side` pixels square whose every sample is 128, of one component or of three whose first is
/// sampled `across` x `down` times as finely as the others.
QByteArray layoutJpeg(int side, int components, int across, int down, Scans scans, bool arithmetic)
{
    std::vector<jpeg_scan_info> oneEach(std::size_t(components), jpeg_scan_info{});
    const std::vector<JSAMPLE> row(std::size_t(side * components), 128);
    return cutshort::writtenJpeg(
        side, side, components, arithmetic,
        [&](jpeg_compress_struct& info) {
            info.comp_info[0].h_samp_factor = across;
            info.comp_info[0].v_samp_factor = down;
            if (scans == Scans::Progressive)
                jpeg_simple_progression(&info);
            if (scans == Scans::ComponentAScan) {
                for (int component = 0; component < components; ++component) {
                    oneEach[std::size_t(component)].comps_in_scan = 1;
                    oneEach[std::size_t(component)].component_index[0] = component;
                    oneEach[std::size_t(component)].Se = DCTSIZE2 - 1;
                }
                info.scan_info = oneEach.data();
                info.num_scans = components;
            }
        },
        [&](int) { return row.data(); });
}

} // namespace

// Where a JPEG's scans come in turn, the decoder keeps the coefficients of every block, two bytes each,
// beside the picture: a file that finds no room for both is short of memory, not damaged, and one that finds
// room for both opens. A JPEG that is decoded as it is read still needs no more than its picture.
TEST(ClaimedSize, AJpegWhoseDecoderKeepsEveryBlockSeeksTheRoomForThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren arena;
    // The room sought for the decoding is given back for it.
    const harness::FreedRoomComesBackInFreshChildren freedRoom;
    constexpr int side = 4096;
    constexpr rlim_t mebibyte = rlim_t(1) << 20;
    constexpr rlim_t grey = 16 * mebibyte;
    constexpr rlim_t colour = 64 * mebibyte;
    // Room for the decoder's other buffers, and less than the blocks of an interleaved file would take.
    constexpr rlim_t margin = 16 * mebibyte;
    const struct {
        const char* name;
        QByteArray bytes;
        rlim_t picture;
        rlim_t blocks; ///< the coefficients that the decoder keeps, or none
    } cases[] = {
        {"progressive grey", layoutJpeg(side, 1, 1, 1, Scans::Progressive, true), grey, 32 * mebibyte},
        {"progressive 4:2:0", layoutJpeg(side, 3, 2, 2, Scans::Progressive, true), colour, 48 * mebibyte},
        {"progressive 4:4:4", layoutJpeg(side, 3, 1, 1, Scans::Progressive, true), colour, 96 * mebibyte},
        {"progressive 4:2:2, Huffman", layoutJpeg(side, 3, 2, 1, Scans::Progressive, false), colour,
         64 * mebibyte},
        {"a component a scan", layoutJpeg(side, 3, 2, 2, Scans::ComponentAScan, true), colour, 48 * mebibyte},
        {"interleaved 4:2:0", layoutJpeg(side, 3, 2, 2, Scans::Interleaved, false), colour, 0},
        {"interleaved grey, arithmetic", layoutJpeg(side, 1, 1, 1, Scans::Interleaved, true), grey, 0},
    };
    const std::string read = "read " + std::to_string(side) + " x " + std::to_string(side);
    for (const auto& [name, bytes, picture, blocks] : cases) {
        if (blocks > 0) {
            EXPECT_EXIT(readWithLittleRoom(bytes, picture + blocks * 3 / 4), testing::ExitedWithCode(0),
                        "(^|\n)out of memory\n")
                << name;
        }
        EXPECT_EXIT(readWithLittleRoom(bytes, picture + blocks + margin), testing::ExitedWithCode(0),
                    "(^|\n)" + read + "\n")
            << name;
    }
}

// Every largest sample that a header may give allows a sample of that value and no more, written out as a
// number or stored as one byte or two, where the toolkit reads the largest as the brightest.
TEST(ClaimedSize, APnmSampleAboveItsLargestIsToldAtEveryLargest)
{
    const auto above = [](const QByteArray& bytes) {
        QBuffer file;
        file.setData(bytes);
        file.open(QIODevice::ReadOnly);
        const bool found = pnmHasSampleAboveItsLargest(file);
        EXPECT_EQ(file.pos(), 0);
        return found;
    };
    const auto stored = [](int most, int sample) {
        QByteArray bytes = "P5 2 1 " + QByteArray::number(most) + '\n';
        for (const int value : {0, sample}) {
            if (most > 255)
                bytes += char(value >> 8);
            bytes += char(value & 0xFF);
        }
        return bytes;
    };
    for (int most = 1; most <= 65535; ++most) {
        SCOPED_TRACE(most);
        const QByteArray numbers = "P2 2 1 " + QByteArray::number(most) + " 0 ";
        ASSERT_FALSE(above(numbers + QByteArray::number(most) + '\n'));
        ASSERT_TRUE(above(numbers + QByteArray::number(most + 1) + '\n'));
        ASSERT_FALSE(above(stored(most, most)));
        if (most != 255 && most != 65535) {
            ASSERT_TRUE(above(stored(most, most + 1)));
        }
    }
    for (const int most : {1, 2, 254, 255, 256, 1000, 65534, 65535}) {
        SCOPED_TRACE(most);
        EXPECT_EQ(QImage::fromData(stored(most, most)).pixel(1, 0), qRgb(255, 255, 255));
    }
    // A bitmap's digits are pixels, whatever the largest.
    EXPECT_FALSE(above("P1 4 1 0 1 1 0"));
    EXPECT_TRUE(above("P1 4 1 0 1 2 0"));
    EXPECT_FALSE(above("P1 4 1 0110 9"));
    EXPECT_FALSE(above("P4 8 1 \xFF"));
}
