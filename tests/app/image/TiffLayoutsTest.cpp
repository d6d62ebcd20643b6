// TIFF files by their layout: turned by their tag, read by one reader or another, or refused with what they
// hold.

#include "CutShortFiles.h"
#include "TiffFiles.h"
#include "TiffMatrix.h"
#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "image/ImageLimits.h"
#include "image/NamedImage.h"
#include "image/OvSourceImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

namespace {

using tifffiles::Layout;
using tifffiles::shownByToolkit;
using tifffiles::tiffFile;

/// The file opened by its path and received as its bytes, as a drop or a download delivers them.
std::vector<std::pair<const char*, std::unique_ptr<OvSourceImage>>> openedByEveryDoor(const QString& path,
                                                                                      const QByteArray& bytes)
{
    std::vector<std::pair<const char*, std::unique_ptr<OvSourceImage>>> opened;
    opened.emplace_back("by its path", std::make_unique<OvSourceImage>(path));
    QImageReader reader(path);
    const NamedImage received(readWithinLimit(reader), QUrl::fromLocalFile(path), bytes);
    if (!received.isNull())
        opened.emplace_back("as its bytes", std::make_unique<OvSourceImage>(received));
    return opened;
}

// The toolkit reads 8-bit RGB, and our own readers 16 bits and 8 bits with alpha.
TEST(TiffLayouts, APictureStandsAsItsTagSaysWhicheverReaderReadsIt)
{
    const QTemporaryDir folder;
    const QImage stored = harness::noisePicture(5, 3);
    const struct {
        const char* road;
        Layout layout;
        OvSourceImage::ImageMaster master;
    } roads[] = {
        {"toolkit", {8, 3}, OvSourceImage::QImageMaster},
        {"alpha", {8, 4}, OvSourceImage::QImageMaster},
        {"deep", {16, 3}, OvSourceImage::Rgba16Master},
        {"deep with alpha", {16, 4}, OvSourceImage::Rgba16Master},
    };
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        // The toolkit turns a picture by the tag when it is asked to.
        const QImage upright = shownByToolkit(tiffFile(stored, {.orientation = orientation}));
        ASSERT_EQ(upright.size(), orientation >= 5 ? stored.size().transposed() : stored.size());
        for (auto [road, layout, master] : roads) {
            SCOPED_TRACE(testing::Message() << road << " " << orientation);
            layout.orientation = orientation;
            const QByteArray bytes = tiffFile(stored, layout);
            const QString path = harness::writeFile(folder.filePath("turned.tif"), bytes);
            const harness::DialogAnswerer user;
            for (const auto& [door, image] : openedByEveryDoor(path, bytes)) {
                ASSERT_TRUE(image->isValid()) << door;
                EXPECT_EQ(image->imageMaster(), master) << door;
                EXPECT_EQ(image->storedOrientation(), orientation) << door;
                EXPECT_EQ(harness::differingPixels(image->image(), upright), 0) << door;
            }
            EXPECT_EQ(user.boxes().size(), 0);
        }
    }
}

// The toolkit reads grey with alpha as if it had none; our own readers take it, however the greys run, at 8
// bits as the toolkit shows grey without alpha.
TEST(TiffLayouts, GreyWithAlphaOpensWithItsAlpha)
{
    const QTemporaryDir folder;
    QImage stored = harness::noisePicture(5, 3);
    QImage expected(stored.size(), QImage::Format_ARGB32);
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            const int grey = qGray(stored.pixel(x, y));
            stored.setPixel(x, y, qRgba(grey, grey, grey, 40 * x + y));
            expected.setPixel(x, y, stored.pixel(x, y));
        }
    }
    for (const int bits : {8, 16}) {
        for (const quint16 photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, photometric " << photometric);
            const QByteArray bytes = tiffFile(stored, {bits, 2, photometric});
            const QString path = harness::writeFile(folder.filePath("grey.tif"), bytes);
            const harness::DialogAnswerer user;
            for (const auto& [door, image] : openedByEveryDoor(path, bytes)) {
                ASSERT_TRUE(image->isValid()) << door;
                EXPECT_EQ(harness::differingPixels(image->image(), expected), 0) << door;
            }
            EXPECT_EQ(user.boxes().size(), 0);
        }
    }
}

/// A TIFF of 16 x 16 pixels of a palette of 8 bits whose colours are no multiples of 257, each pixel its own
/// index, with straight alpha where asked, the index again.
QByteArray paletteTiff(bool alpha)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("palette.tif");
    TIFF* tiff = TIFFOpen(qPrintable(path), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, alpha ? 2 : 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    const quint16 straight = EXTRASAMPLE_UNASSALPHA;
    if (alpha)
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &straight);
    std::vector<quint16> red(256), green(256), blue(256);
    for (int index = 0; index < 256; ++index) {
        red[index] = quint16(index * 977);
        green[index] = quint16(65535 - index * 251);
        blue[index] = quint16(index * 111 + 200);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    for (int y = 0; y < 16; ++y) {
        std::vector<quint8> row;
        for (int x = 0; x < 16; ++x) {
            row.push_back(quint8(16 * y + x));
            if (alpha)
                row.push_back(quint8(16 * y + x));
        }
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
    return harness::contentsOf(path);
}

// So too a palette with alpha, in the colours in which the toolkit shows the palette without it.
TEST(TiffLayouts, APaletteWithAlphaOpensWithItsAlpha)
{
    const QTemporaryDir folder;
    QImage expected = shownByToolkit(paletteTiff(false)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(expected.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            expected.setPixel(x, y, (expected.pixel(x, y) & 0xFFFFFF) | uint(16 * y + x) << 24);
    }
    const QByteArray bytes = paletteTiff(true);
    const QString path = harness::writeFile(folder.filePath("palette.tif"), bytes);
    const harness::DialogAnswerer user;
    for (const auto& [door, image] : openedByEveryDoor(path, bytes)) {
        ASSERT_TRUE(image->isValid()) << door;
        EXPECT_EQ(harness::differingPixels(image->image(), expected), 0) << door;
    }
    EXPECT_EQ(user.boxes().size(), 0);
}

// A tag beyond the eight turns is no turn.
TEST(TiffLayouts, AnOrientationThatIsNoneOfTheEightLeavesThePictureAsStored)
{
    const QTemporaryDir folder;
    const QImage stored = harness::noisePicture(5, 3);
    for (const Layout& layout : {Layout{8, 3}, Layout{8, 4}, Layout{16, 3}}) {
        const QByteArray bytes = tifffiles::withShortTag(tiffFile(stored, layout), TIFFTAG_ORIENTATION, 9);
        ASSERT_NE(bytes, tiffFile(stored, layout));
        const QString path = harness::writeFile(folder.filePath("odd.tif"), bytes);
        const harness::DialogAnswerer user;
        const OvSourceImage image(path);
        EXPECT_EQ(image.storedOrientation(), 1) << layout.bits << " " << layout.samples;
        EXPECT_EQ(harness::differingPixels(image.image(), stored), 0) << layout.bits << " " << layout.samples;
        EXPECT_EQ(user.boxes().size(), 0);
    }
}

// Neither reader shows these as they are: the toolkit takes signed samples for unsigned ones, and reads none
// of the others.
TEST(TiffLayouts, ALayoutThatNeitherReaderShowsIsRefusedWithWhatTheFileHolds)
{
    const QTemporaryDir folder;
    const QImage stored = harness::noisePicture(4, 3);
    const QString refusal = "It is not a picture that can be read, or it is damaged.";
    const struct {
        Layout layout;
        const char* holds;
    } cases[] = {
        {{8, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT},
         "The TIFF's samples are 8-bit signed integer grey"},
        {{8, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_INT}, "The TIFF's samples are 8-bit signed integer RGB"},
        {{16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT},
         "The TIFF's samples are 16-bit signed integer grey"},
        {{16, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_INT}, "The TIFF's samples are 16-bit signed integer RGB"},
        {{8, 4, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_INT}, "The TIFF's samples are 8-bit signed integer CMYK"},
        {{32, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_INT}, "The TIFF's samples are 32-bit signed integer RGB"},
        {{12, 1, PHOTOMETRIC_MINISBLACK}, "The TIFF's samples have 12 bits"},
        {{12, 3, PHOTOMETRIC_RGB}, "The TIFF's samples have 12 bits"},
        {{14, 3, PHOTOMETRIC_RGB}, "The TIFF's samples have 14 bits"},
        {{24, 3, PHOTOMETRIC_RGB}, "The TIFF's samples have 24 bits"},
        {{32, 1, PHOTOMETRIC_MINISBLACK}, "The TIFF's samples have 32 bits"},
        {{32, 4, PHOTOMETRIC_RGB}, "The TIFF's samples have 32 bits"},
        {{16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP},
         "The TIFF's samples are 16-bit floating point grey"},
        {{32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP},
         "The TIFF's samples are 32-bit floating point grey"},
        {{32, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP},
         "The TIFF's samples are 32-bit floating point grey"},
        {{16, 1, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_IEEEFP},
         "The TIFF's samples are 16-bit floating point grey"},
        // Floating point RGB opens at 16 and 32 bits only.
        {{64, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP}, "The TIFF's samples are 64-bit floating point RGB"},
        {{32, 4, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_IEEEFP},
         "The TIFF's samples are 32-bit floating point CMYK"},
        {{16, 4, PHOTOMETRIC_SEPARATED}, "The TIFF holds CMYK at 16 bits a sample"},
    };
    for (const auto& [layout, holds] : cases) {
        SCOPED_TRACE(testing::Message() << layout.bits << " bits, " << layout.samples << " samples, format "
                                        << layout.sampleFormat << ", photometric " << layout.photometric);
        const QByteArray bytes = tiffFile(stored, layout);
        const QString path = harness::writeFile(folder.filePath("refused.tif"), bytes);
        {
            const harness::DialogAnswerer user;
            EXPECT_FALSE(OvSourceImage(path).isValid());
            ASSERT_EQ(user.boxes().size(), 1);
            const QString text = user.boxes()[0].text;
            EXPECT_TRUE(text.contains(refusal + " (" + holds + ")")) << qPrintable(text);
            EXPECT_EQ(text.count(holds), 1) << qPrintable(text);
        }
        // A drop or a download reads the file first as the toolkit would, and says why it could not.
        QImageReader reader(path);
        ReadingFaults faults;
        EXPECT_TRUE(readWithinLimit(reader, &faults).isNull());
        EXPECT_EQ(faults.reason, holds);
        EXPECT_FALSE(faults.endsEarly);
    }
}

// Cut short in its colours, a palette's picture holds every pixel and the colour of none: refused as ending
// early, as one cut in its pixels is, by the reason that the toolkit, which would show it in grey, does not
// give. With alpha too, which our own readers would take for grey's.
TEST(TiffLayouts, APictureWhosePaletteIsCutOffIsRefusedAsEndingEarly)
{
    const QTemporaryDir folder;
    const QImage stored = harness::noisePicture(16, 8);
    for (const auto& [bits, samples] :
         {std::pair{8, 1}, std::pair{4, 1}, std::pair{8, 2}, std::pair{16, 2}}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << samples << " samples");
        const QByteArray whole = tiffFile(stored, {bits, samples, PHOTOMETRIC_PALETTE});
        // The library writes the pixels first, then the directory and the values that do not fit in it.
        const quint32 directory = qFromLittleEndian<quint32>(whole.constData() + 4);
        const quint16 entries = qFromLittleEndian<quint16>(whole.constData() + directory);
        quint32 colours = 0;
        for (quint16 entry = 0; entry < entries; ++entry) {
            const char* at = whole.constData() + directory + 2 + 12 * entry;
            if (qFromLittleEndian<quint16>(at) == TIFFTAG_COLORMAP)
                colours = qFromLittleEndian<quint32>(at + 8);
        }
        ASSERT_GT(colours, directory);
        const QString path = harness::writeFile(folder.filePath("cut.tif"), whole.first(colours + 10));
        const harness::DialogAnswerer user;
        EXPECT_FALSE(OvSourceImage(path).isValid());
        ASSERT_EQ(user.boxes().size(), 1);
        EXPECT_TRUE(user.boxes()[0].text.contains("The TIFF's palette lies past its end)"))
            << qPrintable(user.boxes()[0].text);
        EXPECT_TRUE(user.boxes()[0].text.contains(cutshort::endsEarly)) << qPrintable(user.boxes()[0].text);
    }
}

// Odd but sound, and shown as the toolkit shows them: the refusals above are held against these.
TEST(TiffLayouts, EveryOtherLayoutOpensAsTheToolkitShowsIt)
{
    const QTemporaryDir folder;
    const QImage stored = harness::noisePicture(16, 8);
    // A blank page: its fax codes spend a bit on each row, and far less than a bit on each byte of it.
    QImage blankPage(40'000, 256, QImage::Format_RGB32);
    blankPage.fill(Qt::white);
    const struct {
        const char* name;
        Layout layout;
        bool exact = false;  ///< whether the toolkit shows the colours as they were written
        QImage picture = {}; ///< where not `stored`
    } cases[] = {
        {"CMYK", {8, 4, PHOTOMETRIC_SEPARATED}},
        {"palette of 8 bits", {8, 1, PHOTOMETRIC_PALETTE}},
        {"palette of 4 bits", {4, 1, PHOTOMETRIC_PALETTE}},
        {"grey of 4 bits", {4, 1, PHOTOMETRIC_MINISBLACK}},
        {"grey of 2 bits", {2, 1, PHOTOMETRIC_MINISBLACK}},
        {"grey of 16 bits", {16, 1, PHOTOMETRIC_MINISBLACK}},
        {"fax", {1, 1, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT, 1, COMPRESSION_CCITTFAX4}},
        {"blank fax page",
         {1, 1, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT, 1, COMPRESSION_CCITTFAX4},
         true,
         blankPage},
        {"YCbCr", {8, 3, PHOTOMETRIC_YCBCR, SAMPLEFORMAT_UINT, 1, COMPRESSION_JPEG}},
        {"untyped samples", {8, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_VOID}, true},
        {"signed bilevel", {1, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT}},
        // Their codecs or their colours say what the samples hold, whatever their format says.
        {"Log2(L)", {16, 1, PHOTOMETRIC_LOGL, SAMPLEFORMAT_INT, 1, COMPRESSION_SGILOG}},
        {"Log2(L)(u',v')", {16, 3, PHOTOMETRIC_LOGLUV, SAMPLEFORMAT_INT, 1, COMPRESSION_SGILOG}},
        {"Log2(L)(u',v') in 24 bits", {16, 3, PHOTOMETRIC_LOGLUV, SAMPLEFORMAT_INT, 1, COMPRESSION_SGILOG24}},
        {"signed YCbCr by JPEG", {8, 3, PHOTOMETRIC_YCBCR, SAMPLEFORMAT_INT, 1, COMPRESSION_JPEG}},
        {"CIE L*a*b*", {8, 3, PHOTOMETRIC_CIELAB}},
        {"signed CIE L*a*b*", {8, 3, PHOTOMETRIC_CIELAB, SAMPLEFORMAT_INT}},
        {"16-bit floating point RGB", {16, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP}, true},
        {"32-bit floating point RGB", {32, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP}, true},
        {"32-bit floating point RGBA", {32, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP}, true},
    };
    for (const auto& [name, layout, exact, picture] : cases) {
        SCOPED_TRACE(name);
        const QImage& written = picture.isNull() ? stored : picture;
        const QByteArray bytes = tiffFile(written, layout);
        const QImage shown = shownByToolkit(bytes);
        ASSERT_FALSE(shown.isNull());
        if (exact) {
            EXPECT_EQ(harness::differingPixels(shown, written), 0);
        }
        const QString path = harness::writeFile(folder.filePath("sound.tif"), bytes);
        const harness::DialogAnswerer user;
        for (const auto& [door, image] : openedByEveryDoor(path, bytes)) {
            ASSERT_TRUE(image->isValid()) << door;
            EXPECT_EQ(harness::differingPixels(image->image(), shown.convertToFormat(QImage::Format_ARGB32)),
                      0)
                << door;
        }
        EXPECT_EQ(user.boxes().size(), 0);
    }
}

} // namespace

namespace {

using tiffmatrix::Storage;

const char* nameOf(quint16 photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
        return "grey";
    case PHOTOMETRIC_MINISWHITE:
        return "grey from white";
    case PHOTOMETRIC_PALETTE:
        return "palette";
    case PHOTOMETRIC_SEPARATED:
        return "CMYK";
    case PHOTOMETRIC_YCBCR:
        return "YCbCr";
    default:
        return "RGB";
    }
}

testing::Message described(const Storage& storage)
{
    return testing::Message() << storage.bits << "-bit " << nameOf(storage.photometric)
                              << (storage.associated ? " with premultiplied alpha"
                                  : storage.alpha    ? " with alpha"
                                                     : "")
                              << (storage.separate ? " in planes" : "") << (storage.tiled ? " in tiles" : "")
                              << ", compression " << storage.compression << ", Cb and Cr for "
                              << storage.across << " x " << storage.down;
}

/// Every storage of the layout: with and without alpha of either kind, in one plane or several, in strips or
/// tiles. Premultiplied indices and inks mean nothing, nor do planes of one sample.
std::vector<Storage> storagesOf(quint16 photometric, int bits, quint16 compression)
{
    std::vector<Storage> storages;
    const bool premultipliable = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB;
    for (int alpha = 0; alpha < (premultipliable ? 3 : 2); ++alpha) {
        for (const bool separate : {false, true}) {
            if (separate && alpha == 0 && tiffmatrix::colourSamplesOf(photometric) == 1)
                continue;
            for (const bool tiled : {false, true})
                storages.push_back({photometric, bits, alpha > 0, alpha == 2, separate, tiled, compression});
        }
    }
    return storages;
}

// Each sample, from 1 bit to 16, is shown at 8 bits as the toolkit shows it where it reads the layout at
// all: the colours of a palette by their high bytes, inks as the colours that they leave. Whatever reader
// takes the storage, it takes the alpha with it.
TEST(TiffLayouts, EveryStorageOfASoundLayoutOpensWithItsPixelsAndAlpha)
{
    const QTemporaryDir folder;
    // Wider and higher than a tile, and no multiple of a byte's samples.
    constexpr int width = 21;
    constexpr int height = 19;
    std::vector<Storage> storages;
    for (const quint16 photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_PALETTE,
                                      PHOTOMETRIC_RGB, PHOTOMETRIC_SEPARATED}) {
        for (const int bits : {1, 2, 4, 8}) {
            const std::vector<Storage> ofDepth = storagesOf(photometric, bits, COMPRESSION_NONE);
            storages.insert(storages.end(), ofDepth.begin(), ofDepth.end());
        }
    }
    // 16 bits open through their own readers; here only their straight alpha, and a palette of 16-bit
    // indices, which the toolkit does not read. The toolkit shows grey from white in strips by its own
    // rounding.
    for (const quint16 photometric :
         {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_RGB, PHOTOMETRIC_PALETTE}) {
        for (const Storage& storage : storagesOf(photometric, 16, COMPRESSION_NONE)) {
            const bool byToolkit = photometric == PHOTOMETRIC_MINISWHITE && !storage.alpha && !storage.tiled;
            if (!storage.associated && !byToolkit)
                storages.push_back(storage);
        }
    }
    // Every compression that keeps the samples, over packed samples and whole bytes.
    for (const quint16 compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS,
                                      COMPRESSION_LZMA, COMPRESSION_ZSTD}) {
        if (!TIFFIsCODECConfigured(compression))
            continue;
        for (const Storage& storage : {Storage{PHOTOMETRIC_MINISBLACK, 4, true},
                                       Storage{PHOTOMETRIC_PALETTE, 2, true, false, false, true},
                                       Storage{PHOTOMETRIC_SEPARATED, 8, true, false, true}}) {
            storages.push_back(storage);
            storages.back().compression = compression;
        }
    }
    for (const Storage& storage : storages) {
        SCOPED_TRACE(described(storage));
        const QByteArray bytes = tiffmatrix::tiffFile(width, height, storage);
        ASSERT_FALSE(bytes.isEmpty());
        const QImage expected = tiffmatrix::expectedPicture(width, height, storage);
        const QString path = harness::writeFile(folder.filePath("stored.tif"), bytes);
        const harness::DialogAnswerer user;
        for (const auto& [door, image] : openedByEveryDoor(path, bytes)) {
            // Each storage is told by itself, so that one refused hides none of the others.
            EXPECT_TRUE(image->isValid()) << door;
            EXPECT_EQ(
                harness::differingPixels(image->image().convertToFormat(QImage::Format_ARGB32), expected), 0)
                << door;
        }
        EXPECT_EQ(user.boxes().size(), 0);
    }
}

// The library decodes these, but no reader shows them: each is refused with what it holds, by whichever
// door it comes.
TEST(TiffLayouts, ASoundLayoutThatNoReaderShowsIsRefusedWithWhatItHolds)
{
    const QTemporaryDir folder;
    const struct {
        Storage storage;
        const char* holds;
    } cases[] = {
        {{PHOTOMETRIC_YCBCR, 8, true}, "The TIFF holds 8-bit YCbCr with alpha"},
        {{PHOTOMETRIC_YCBCR, 8, true, false, false, true}, "The TIFF holds 8-bit YCbCr with alpha in tiles"},
        {{PHOTOMETRIC_YCBCR, 8, true, true, true},
         "The TIFF holds 8-bit YCbCr with premultiplied alpha in planes"},
        {{PHOTOMETRIC_YCBCR, 8, true, false, true, true, COMPRESSION_JPEG},
         "The TIFF holds 8-bit YCbCr with alpha in planes in tiles"},
        {{PHOTOMETRIC_YCBCR, 8, false, false, true, false, COMPRESSION_NONE, 2, 2},
         "The TIFF holds 8-bit YCbCr subsampled 2 x 2 in planes"},
        {{PHOTOMETRIC_YCBCR, 8, false, false, true, true, COMPRESSION_NONE, 4, 1},
         "The TIFF holds 8-bit YCbCr subsampled 4 x 1 in planes in tiles"},
        {{PHOTOMETRIC_YCBCR, 8, false, false, false, false, COMPRESSION_NONE, 2, 4},
         "The TIFF holds 8-bit YCbCr subsampled 2 x 4"},
    };
    for (const auto& [storage, holds] : cases) {
        SCOPED_TRACE(described(storage));
        const QByteArray bytes = tiffmatrix::tiffFile(8, 4, storage);
        ASSERT_FALSE(bytes.isEmpty());
        const QString path = harness::writeFile(folder.filePath("refused.tif"), bytes);
        {
            const harness::DialogAnswerer user;
            EXPECT_FALSE(OvSourceImage(path).isValid());
            ASSERT_EQ(user.boxes().size(), 1);
            EXPECT_TRUE(user.boxes()[0].text.contains(holds)) << qPrintable(user.boxes()[0].text);
        }
        QImageReader reader(path);
        ReadingFaults faults;
        EXPECT_TRUE(readWithinLimit(reader, &faults).isNull());
        EXPECT_EQ(faults.reason, holds);
    }
}

// A subsampling that no writer makes, of blocks of more pixels than an int counts, is named as it is.
TEST(TiffLayouts, AnUnheardOfSubsamplingIsNamedAsItIs)
{
    QByteArray bytes =
        tiffmatrix::tiffFile(8, 4, {PHOTOMETRIC_YCBCR, 8, false, false, true, true, COMPRESSION_NONE, 2, 2});
    // The entry of the subsampling, two shorts in place: 2 x 2 becomes 37633 x 65535.
    const QByteArray entry("\x12\x02\x03\x00\x02\x00\x00\x00\x02\x00\x02\x00", 12);
    const qsizetype at = bytes.indexOf(entry);
    ASSERT_GE(at, 0);
    bytes.replace(at + 8, 4, QByteArray("\x01\x93\xFF\xFF", 4));
    const QTemporaryDir folder;
    QImageReader reader(harness::writeFile(folder.filePath("blocks.tif"), bytes));
    ReadingFaults faults;
    EXPECT_TRUE(readWithinLimit(reader, &faults).isNull());
    EXPECT_EQ(faults.reason.toStdString(),
              "The TIFF holds 8-bit YCbCr subsampled 37633 x 65535 in planes in tiles");
}

} // namespace

namespace {

using tiffmatrix::Storage;

// The library decodes YCbCr in one plane, in strips and in tiles, whatever pixels share their Cb and Cr, and
// in planes where each pixel has its own; the toolkit reads it in strips alone. Each opens as the toolkit
// shows the same samples in strips.
TEST(TiffLayouts, YCbCrOpensInEveryStorageThatTheLibraryDecodes)
{
    const QTemporaryDir folder;
    // Wider and higher than a tile, and no multiple of a block.
    constexpr int width = 37;
    constexpr int height = 29;
    std::vector<Storage> storages;
    for (const auto& [across, down] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}, std::pair{4, 1},
                                       std::pair{4, 2}, std::pair{4, 4}, std::pair{1, 2}}) {
        for (const bool tiled : {false, true}) {
            storages.push_back({PHOTOMETRIC_YCBCR, 8, false, false, false, tiled, COMPRESSION_NONE,
                                quint16(across), quint16(down)});
        }
    }
    for (const bool tiled : {false, true})
        storages.push_back({PHOTOMETRIC_YCBCR, 8, false, false, true, tiled});
    for (const quint16 compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE})
        storages.push_back({PHOTOMETRIC_YCBCR, 8, false, false, false, true, compression, 2, 2});
    for (const Storage& storage : storages) {
        SCOPED_TRACE(described(storage));
        const QByteArray bytes = tiffmatrix::tiffFile(width, height, storage);
        ASSERT_FALSE(bytes.isEmpty());
        Storage inStrips = storage;
        inStrips.separate = false;
        inStrips.tiled = false;
        inStrips.compression = COMPRESSION_NONE;
        const QImage expected = shownByToolkit(tiffmatrix::tiffFile(width, height, inStrips));
        ASSERT_FALSE(expected.isNull());
        const QString path = harness::writeFile(folder.filePath("ycbcr.tif"), bytes);
        const harness::DialogAnswerer user;
        for (const auto& [door, image] : openedByEveryDoor(path, bytes)) {
            EXPECT_TRUE(image->isValid()) << door;
            EXPECT_EQ(harness::differingPixels(image->image().convertToFormat(QImage::Format_ARGB32),
                                               expected.convertToFormat(QImage::Format_ARGB32)),
                      0)
                << door;
        }
        EXPECT_EQ(user.boxes().size(), 0);
    }
}

} // namespace

// A TIFF of 9477 x 4 whose one strip is a JPEG of 5 x 4 (the toolkit's reader says "Improper JPEG strip/tile
// size"): the pixels that the strip does not hold were left as the memory had been, and so the same file read
// differently each time, showing what an earlier picture had left there. They are now black.
TEST(TiffLayouts, PixelsThatTheStripsDoNotHoldAreBlackEachTimeTheFileIsRead)
{
    static constexpr unsigned char file[] = {
        0x49, 0x49, 0x2a, 0x00, 0x2c, 0x00, 0x00, 0x00, 0xff, 0xd8, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x04,
        0x00, 0x05, 0x01, 0x01, 0x11, 0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0xc5,
        0xf8, 0x79, 0xff, 0x00, 0x22, 0xf0, 0xfc, 0x2b, 0xff, 0xd9, 0x0d, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x05, 0x25, 0x21, 0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00,
        0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x12,
        0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x15, 0x01, 0x03, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x16, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
        0x00, 0x17, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x1c, 0x01, 0x03, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x53, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x5b, 0x01, 0x07, 0x00, 0x21, 0x01, 0x00, 0x00, 0xce, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08, 0x07,
        0x07, 0x07, 0x09, 0x09, 0x08, 0x0a, 0x0c, 0x14, 0x0d, 0x0c, 0x0b, 0x0b, 0x0c, 0x19, 0x12, 0x13, 0x0f,
        0x14, 0x1d, 0x1a, 0x1f, 0x1e, 0x1d, 0x1a, 0x1c, 0x1c, 0x20, 0x24, 0x2e, 0x27, 0x20, 0x22, 0x2c, 0x23,
        0x1c, 0x1c, 0x28, 0x37, 0x29, 0x2c, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1f, 0x27, 0x39, 0x3d, 0x38, 0x32,
        0x3c, 0x2e, 0x33, 0x34, 0x32, 0xff, 0xc4, 0x00, 0x1f, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01,
        0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
        0x08, 0x09, 0x0a, 0x0b, 0xff, 0xc4, 0x00, 0xb5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03,
        0x05, 0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7d, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21,
        0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42,
        0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19,
        0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
        0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66,
        0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87,
        0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6,
        0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
        0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3,
        0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
        0xff, 0xd9,
    };
    const QByteArray bytes(reinterpret_cast<const char*>(file), sizeof file);
    for (const unsigned char left : {0x00, 0xab, 0x5c}) {
        SCOPED_TRACE(int(left));
        {
            // Memory as a picture of that size had left it, for the reading to be given.
            QImage before(9477, 4, QImage::Format_RGB888);
            before.fill(QColor(left, left, left));
        }
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QImage read = readWithinLimit(reader);
        ASSERT_EQ(read.size(), QSize(9477, 4));
        int coloured = 0;
        for (int y = 0; y < read.height(); ++y) {
            for (int x = 8; x < read.width(); ++x)
                coloured += read.pixel(x, y) != qRgb(0, 0, 0);
        }
        EXPECT_EQ(coloured, 0);
    }
}
