#include "CutShortFiles.h"
#include "DeepPicture.h"
#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "image/ImageLimits.h"
#include "image/NamedImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

namespace {

using harness::contentsOf;
using harness::writeFile;

const std::vector<Pixel16> twoPixels{{0x1234, 0x5678, 0x9ABC, 0xFFFF}, {0x0A00, 0x1400, 0x1E00, 0x2800}};

/// What the boxes tell of `bytes`, written at `path`, opened by its path and then dropped as the bytes of
/// that file.
QList<harness::DialogAnswerer::Box> boxesByPathAndDropped(const QString& path, const QByteArray& bytes)
{
    const harness::DialogAnswerer user;
    const OvSourceImage opened(path);
    const OvSourceImage dropped(NamedImage(QImage::fromData(bytes), QUrl::fromLocalFile(path), bytes));
    return user.boxes();
}

class ImageFiles : public testing::Test {
protected:
    QString saved(OvSourceImage& image, OvSourceImage::ExportType type) const
    {
        image.setFilename(folder.filePath(type == OvSourceImage::PngExport ? "out.png" : "out.tiff"));
        image.setExportType(type);
        EXPECT_TRUE(image.save());
        return image.filename();
    }

    /// A 16-bit RGB PNG whose pixel (x, y) is red x, green y, blue 300, with transparency and gamma chunks.
    QString interlacedPng(png_uint_32 side, bool withPixels = true) const
    {
        const QString path = folder.filePath("interlaced.png");
        FILE* file = std::fopen(qPrintable(path), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, side, side, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, 0, 0);
        png_color_16 transparent{0, 0, 0, 300, 0};
        png_set_tRNS(png, info, nullptr, 0, &transparent);
        png_set_gAMA(png, info, 0.7);
        png_write_info(png, info);
        for (int pass = withPixels ? png_set_interlace_handling(png) : 0; pass > 0; --pass) {
            for (png_byte y = 0; y < side; ++y) {
                std::vector<png_byte> row;
                for (png_byte x = 0; x < side; ++x)
                    row.insert(row.end(), {0, x, 0, y, 300 >> 8, 300 & 0xFF});
                png_write_row(png, row.data());
            }
        }
        if (!withPixels)
            png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), nullptr, 0);
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return path;
    }

    /// A compressed TIFF of `size` pixels, each of the given samples, at their depth: grey for fewer than
    /// three, and in strips, or with `tiled` in tiles of 16 x 16 pixels.
    template <class Sample>
    QString tiffFile(const char* mode, int planes, std::vector<Sample> samples, quint16 extraKind,
                     bool tiled = false, QSize size = {2, 2}) const
    {
        constexpr int tileSide = 16;
        const QString path = folder.filePath("picture.tif");
        TIFF* tiff = TIFFOpen(qPrintable(path), mode);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, size.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, size.height());
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8 * sizeof(Sample));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, int(samples.size()));
        const bool grey = samples.size() < 3;
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planes);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        if (samples.size() > (grey ? 1 : 3))
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extraKind);
        if (tiled) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
        }
        const bool separate = planes == PLANARCONFIG_SEPARATE;
        const QSize block = tiled ? QSize(tileSide, tileSide) : size;
        for (quint16 plane = 0; plane < (separate ? samples.size() : 1); ++plane) {
            const std::vector<Sample> pixel = separate ? std::vector<Sample>{samples[plane]} : samples;
            std::vector<Sample> pixels;
            for (int count = 0; count < block.width() * block.height(); ++count)
                pixels.insert(pixels.end(), pixel.begin(), pixel.end());
            // Each write takes a copy: the library turns the bytes round in place for the other byte order.
            for (int y = 0; y < size.height(); y += tiled ? tileSide : 1) {
                for (int x = 0; tiled && x < size.width(); x += tileSide)
                    TIFFWriteTile(tiff, std::vector(pixels).data(), x, y, 0, plane);
                if (!tiled)
                    TIFFWriteScanline(tiff, std::vector(pixels).data(), y, plane);
            }
        }
        TIFFClose(tiff);
        return path;
    }

    /// A TIFF with alpha whose compressed pixels are garbage: 8-bit by default, 16-bit with `deep`, classic
    /// or big as libtiff's `mode` says, named `name`.
    QString damagedTiff(bool deep = false, const char* mode = "w", const QString& name = "damaged.tif") const
    {
        const QString written =
            deep ? tiffFile<quint16>(mode, PLANARCONFIG_CONTIG, {20000, 10000, 5000, 32768},
                                     EXTRASAMPLE_UNASSALPHA)
                 : tiffFile<quint8>(mode, PLANARCONFIG_CONTIG, {200, 100, 50, 128}, EXTRASAMPLE_UNASSALPHA);
        const QString path = folder.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::rename(written, path));
        toff_t* offsets = nullptr;
        const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(qPrintable(path), "r"), TIFFClose);
        EXPECT_TRUE(TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(qint64(offsets[0])));
        file.write("\xFF\xFF\xFF\xFF");
        return path;
    }

    /// Opens `bytes` by every door, under `name`, misnamed and nameless, and as dropped bytes: each gives the
    /// toolkit's pixels (read as `format` where one is given), and two boxes say that it is damaged where it
    /// is, none where it is not.
    void expectTheToolkitsPixelsToldDamagedWhere(const char* name, const QByteArray& bytes, bool damaged,
                                                 const char* format = nullptr)
    {
        SCOPED_TRACE(name);
        const QImage toolkits = QImage::fromData(bytes, format).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(toolkits.isNull());
        for (const QString& path :
             {folder.filePath(name), folder.filePath("misnamed.jpg"), folder.filePath("nameless")}) {
            const harness::DialogAnswerer user;
            const OvSourceImage opened(writeFile(path, bytes));
            const OvSourceImage dropped(
                NamedImage(QImage::fromData(bytes), QUrl::fromLocalFile(path), bytes));
            for (const OvSourceImage* picture : {&opened, &dropped})
                EXPECT_EQ(picture->image().convertToFormat(QImage::Format_ARGB32), toolkits)
                    << qPrintable(path);
            ASSERT_EQ(user.boxes().size(), damaged ? 2 : 0) << qPrintable(path);
            for (const auto& box : user.boxes())
                EXPECT_TRUE(box.text.contains("is damaged, and part of the picture may be missing"))
                    << qPrintable(box.text);
        }
    }

    QTemporaryDir folder;
};

/// A cut-out's soft edge: many colours at every degree of transparency, none included.
QImage softEdge()
{
    QImage picture(256, 18, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x, 255 - x, (x * 7 + y) & 0xFF, std::min(255, y * 15)));
    }
    return picture;
}

TEST_F(ImageFiles, SixteenBitsGoThroughBothContainersUnchanged)
{
    OvSourceImage image(HostRow({{}, {}}).image, PxPixelColour16);
    std::ranges::copy(twoPixels, static_cast<Pixel16*>(image.masterView().data));

    for (const auto type : {OvSourceImage::PngExport, OvSourceImage::TiffExport}) {
        const QString path = saved(image, type);
        const OvSourceImage read(path);
        EXPECT_EQ(deepPixels(read), twoPixels);
        EXPECT_EQ(read.exportType(), type);
        EXPECT_EQ(QImage(path).pixelColor(1, 0), QColor::fromRgba64(0x1E00, 0x1400, 0x0A00, 0x2800))
            << "as another reader sees it";
    }
}

TEST_F(ImageFiles, EightBitsAreWrittenWithStraightAlpha)
{
    NamedImage picture(QImage(1, 1, QImage::Format_ARGB32));
    picture.fill(qRgba(30, 20, 10, 40));
    OvSourceImage image(picture);
    EXPECT_EQ(OvSourceImage(saved(image, OvSourceImage::PngExport)).image(), picture);

    const QString path = saved(image, OvSourceImage::TiffExport);
    EXPECT_TRUE(contentsOf(path).contains(QByteArray::fromHex("1e140a28")));
    EXPECT_EQ(OvSourceImage(path).exportType(), OvSourceImage::TiffExport);
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(qPrintable(path), "r"), TIFFClose);
    quint16 count = 0;
    quint16* kinds = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &count, &kinds));
    EXPECT_EQ(kinds[0], EXTRASAMPLE_UNASSALPHA);
}

TEST_F(ImageFiles, AnEightBitCutOutComesBackFromTiffWithEveryVisibleColour)
{
    const NamedImage cutOut(softEdge());
    OvSourceImage image(cutOut);
    OvSourceImage read(saved(image, OvSourceImage::TiffExport));
    ASSERT_EQ(read.size(), cutOut.size());
    EXPECT_EQ(read.format(), PxPixelColour8);
    EXPECT_EQ(read.exportType(), OvSourceImage::TiffExport);

    int changed = 0;
    for (int y = 0; y < cutOut.height(); ++y) {
        for (int x = 0; x < cutOut.width(); ++x) {
            const QRgb written = cutOut.pixel(x, y);
            const QRgb back = read.image().pixel(x, y);
            if ((qAlpha(back) != qAlpha(written) || (qAlpha(written) > 0 && back != written)) &&
                changed++ < 3)
                ADD_FAILURE() << std::hex << written << " came back as " << back;
        }
    }
    EXPECT_EQ(changed, 0);

    const QImage opened = read.image().copy();
    EXPECT_EQ(OvSourceImage(saved(read, OvSourceImage::PngExport)).image(), opened) << "saved again as PNG";
}

TEST_F(ImageFiles, EightBitTiffsKeepTheirAlphaAsWritten)
{
    const struct {
        std::vector<quint8> samples;
        quint16 extraKind;
        QRgb expected;
    } cases[] = {
        {{200, 100, 50, 128}, EXTRASAMPLE_UNASSALPHA, qRgba(200, 100, 50, 128)},
        {{1, 254, 3, 2}, EXTRASAMPLE_UNASSALPHA, qRgba(1, 254, 3, 2)},
        {{100, 50, 25, 128}, EXTRASAMPLE_ASSOCALPHA, qRgba(199, 100, 50, 128)},
        {{200, 0, 1, 128}, EXTRASAMPLE_ASSOCALPHA, qRgba(255, 0, 2, 128)},
        {{0, 0, 0, 0}, EXTRASAMPLE_ASSOCALPHA, qRgba(0, 0, 0, 0)},
        {{200, 100, 50, 128}, EXTRASAMPLE_UNSPECIFIED, qRgba(200, 100, 50, 128)},
        {{200, 100, 50}, 0, qRgb(200, 100, 50)},
        {{200, 128}, EXTRASAMPLE_UNASSALPHA, qRgba(200, 200, 200, 128)},
        {{100, 128}, EXTRASAMPLE_ASSOCALPHA, qRgba(199, 199, 199, 128)},
        {{200}, 0, qRgb(200, 200, 200)},
    };
    for (const auto& [samples, extraKind, expected] : cases) {
        for (const int planes : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
            for (const bool tiled : {false, true}) {
                // Some tiles lie partly outside the picture.
                const QSize size = tiled ? QSize(20, 18) : QSize(2, 2);
                const OvSourceImage read(tiffFile("wl", planes, samples, extraKind, tiled, size));
                EXPECT_EQ(read.exportType(), OvSourceImage::TiffExport);
                QImage picture(size, QImage::Format_ARGB32);
                picture.fill(expected);
                EXPECT_EQ(read.image(), picture)
                    << samples.size() << " samples of kind " << extraKind << " in " << planes
                    << (tiled ? " tiled" : "") << std::hex << ": " << read.image().pixel(0, 0);
            }
        }
    }
}

// Reduced to 8 bits as 16-bit grey without alpha is, in every layout that 8 bits are read in, whether the
// file is opened or its bytes come.
TEST_F(ImageFiles, SixteenBitGreyTiffsKeepTheirAlpha)
{
    const auto file = [&](const std::vector<quint16>& samples, quint16 extraKind, int planes, bool tiled) {
        return tiffFile("wl", planes, samples, extraKind, tiled, tiled ? QSize(20, 18) : QSize(2, 2));
    };
    const QRgb opaqueGrey = OvSourceImage(file({1000}, 0, PLANARCONFIG_CONTIG, false)).image().pixel(0, 0);
    ASSERT_EQ(qAlpha(opaqueGrey), 255);
    const struct {
        std::vector<quint16> samples;
        quint16 extraKind;
        QRgb expected;
    } cases[] = {
        {{200 * 257, 128 * 257}, EXTRASAMPLE_UNASSALPHA, qRgba(200, 200, 200, 128)},
        {{100 * 257, 128 * 257}, EXTRASAMPLE_ASSOCALPHA, qRgba(199, 199, 199, 128)},
        {{0, 0}, EXTRASAMPLE_ASSOCALPHA, qRgba(0, 0, 0, 0)},
        {{1000, 65535}, EXTRASAMPLE_UNASSALPHA, opaqueGrey},
    };
    for (const auto& [samples, extraKind, expected] : cases) {
        for (const int planes : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
            for (const bool tiled : {false, true}) {
                SCOPED_TRACE(testing::Message() << samples[0] << " of kind " << extraKind << " in " << planes
                                                << (tiled ? " tiled" : ""));
                const QString path = file(samples, extraKind, planes, tiled);
                const harness::DialogAnswerer user;
                const OvSourceImage opened(path);
                const OvSourceImage received(NamedImage({}, QUrl::fromLocalFile(path), contentsOf(path)));
                for (const OvSourceImage* read : {&opened, &received}) {
                    ASSERT_TRUE(read->isValid());
                    EXPECT_EQ(read->format(), PxPixelColour8);
                    EXPECT_EQ(read->storedBitsPerSample(), 16);
                    QImage picture(read->image().size(), QImage::Format_ARGB32);
                    picture.fill(expected);
                    EXPECT_EQ(harness::differingPixels(read->image(), picture), 0)
                        << std::hex << read->image().pixel(0, 0);
                }
                EXPECT_TRUE(user.boxes().isEmpty());
            }
        }
    }
}

// However few were kept, and however the file came; a copy keeps knowing it.
TEST_F(ImageFiles, APictureKnowsTheBitsASampleOfTheFileItCameFrom)
{
    const QImage noise = harness::noisePicture(3, 2);
    const auto saved = [&](QImage::Format format, const char* container) {
        const QString path = folder.filePath(QString("%1.%2").arg(format).arg(container));
        EXPECT_TRUE(noise.convertToFormat(format).save(path, container));
        return path;
    };
    const struct {
        QString path;
        PxPixelType kept;
        int stored;
    } cases[] = {
        {saved(QImage::Format_RGB32, "png"), PxPixelColour8, 8},
        {saved(QImage::Format_RGBX64, "png"), PxPixelColour16, 16},
        {saved(QImage::Format_Grayscale16, "png"), PxPixelColour8, 16},
        {saved(QImage::Format_RGB32, "tiff"), PxPixelColour8, 8},
        {saved(QImage::Format_RGBA64, "tiff"), PxPixelColour16, 16},
        {saved(QImage::Format_Grayscale16, "tiff"), PxPixelColour8, 16},
        {tiffFile<quint16>("wl", PLANARCONFIG_CONTIG, {1000, 2000, 3000}, 0, true, {20, 18}), PxPixelColour8,
         16},
        {saved(QImage::Format_RGB32, "jpeg"), PxPixelColour8, 0},
        {saved(QImage::Format_RGB32, "bmp"), PxPixelColour8, 0},
    };
    for (const auto& [file, kept, stored] : cases) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = contentsOf(file);
        const OvSourceImage opened(file);
        const OvSourceImage received(NamedImage(QImage::fromData(bytes), {}, bytes));
        for (const OvSourceImage* picture : {&opened, &received}) {
            ASSERT_TRUE(picture->isValid());
            EXPECT_EQ(picture->format(), kept);
            EXPECT_EQ(picture->storedBitsPerSample(), stored);
            EXPECT_EQ(OvSourceImage(*picture).storedBitsPerSample(), stored);
        }
    }
    EXPECT_EQ(OvSourceImage(NamedImage(noise)).storedBitsPerSample(), 0);
}

TEST_F(ImageFiles, AHostsScaleIsWidenedInTheFileOnly)
{
    HostRow host({{0, 16384, 32768, 32768}});
    EXPECT_EQ(deepPixels(OvSourceImage(saved(host.image, OvSourceImage::PngExport)))[0],
              (Pixel16{0, 32767, 65535, 65535}));
    EXPECT_EQ(host.pixels[0], (Pixel16{0, 16384, 32768, 32768}));
}

TEST_F(ImageFiles, AFailedWriteLeavesTheOldFileAndNothingElse)
{
    OvSourceImage image(NamedImage(harness::noisePicture(120, 120)));
    for (const auto type : {OvSourceImage::PngExport, OvSourceImage::TiffExport}) {
        const QString path = saved(image, type);
        const qint64 size = contentsOf(path).size();
        writeFile(path, "old");
        for (const qint64 room : {size / 2, size - 1}) {
            const harness::FileSizeLimit fullDisk(room);
            EXPECT_FALSE(image.save()) << type << " in " << room;
        }
        EXPECT_EQ(contentsOf(path), "old");
    }
    image.setExportType(OvSourceImage::NoExportType);
    EXPECT_FALSE(image.save());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ImageFiles, InterlacedPngIsReadWithItsSamplesUntouched)
{
    const std::vector<Pixel16> pixels = deepPixels(OvSourceImage(interlacedPng(9)));
    ASSERT_EQ(pixels.size(), 81u);
    for (quint16 index = 0; index < 81; ++index)
        EXPECT_EQ(pixels[index], (Pixel16{300, quint16(index / 9), quint16(index % 9), 65535}));
}

/// The samples of each pixel of a 16-bit TIFF, the kind of its extra sample, and the pixel read.
struct DeepTiffCase {
    std::vector<quint16> samples;
    quint16 extraKind;
    Pixel16 expected;
};

/// Colour alone, and with straight and with associated alpha.
const DeepTiffCase colourAndAlpha[] = {
    {{1000, 2000, 3000}, 0, {3000, 2000, 1000, 65535}},
    {{1000, 2000, 3000, 13107}, EXTRASAMPLE_UNASSALPHA, {3000, 2000, 1000, 13107}},
    {{1000, 2000, 20000, 13107}, EXTRASAMPLE_ASSOCALPHA, {65535, 10000, 5000, 13107}},
};

TEST_F(ImageFiles, DeepTiffsOfEveryLayoutAreRead)
{
    std::vector<DeepTiffCase> cases(std::begin(colourAndAlpha), std::end(colourAndAlpha));
    cases.push_back({{0, 0, 0, 0}, EXTRASAMPLE_ASSOCALPHA, {0, 0, 0, 0}});
    cases.push_back({{1000, 2000, 3000, 5}, EXTRASAMPLE_UNSPECIFIED, {3000, 2000, 1000, 65535}});
    for (const auto& [samples, extraKind, expected] : cases) {
        for (const char* byteOrder : {"wl", "wb"}) {
            for (const int planes : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
                EXPECT_EQ(deepPixels(OvSourceImage(tiffFile(byteOrder, planes, samples, extraKind))),
                          std::vector(4, expected))
                    << byteOrder << planes;
            }
        }
    }
}

// The toolkit reads none of these, and reads the others in tiles at 8 bits.
TEST_F(ImageFiles, ADeepTiffInTilesAndPlanesThatTheToolkitCannotReadOpensAtItsDepth)
{
    for (const auto& [samples, extraKind, expected] : colourAndAlpha) {
        for (const char* format : {"wl", "wb", "w8"}) {
            const harness::DialogAnswerer user;
            const QString path =
                tiffFile(format, PLANARCONFIG_SEPARATE, samples, extraKind, true, QSize(20, 18));
            const OvSourceImage image(path);
            EXPECT_EQ(deepPixels(image), std::vector(20 * 18, expected)) << format << samples.size();
            EXPECT_EQ(image.storedBitsPerSample(), 16);
            EXPECT_TRUE(user.boxes().isEmpty());
        }
    }
}

TEST_F(ImageFiles, WhatCannotBeReadIsReportedOnceByName)
{
    const QByteArray sound = contentsOf(interlacedPng(9));
    const QString unreadable = "It is not a picture that can be read, or it is damaged.";
    const QString hint = "\n\nIf you have Adobe Photoshop";
    const std::pair<QString, QString> cases[] = {
        {folder.filePath("<b>missing.png"), "The file does not exist."},
        {writeFile(folder.filePath("empty.tif"), ""), "The file is empty."},
        {writeFile(folder.filePath("cut.png"), sound.first(sound.size() - 60)),
         unreadable + " (The PNG data runs past the end of the file)\n\n" + cutshort::endsEarly + hint},
        {interlacedPng(900'000, false),
         "The picture is too large: it has 900000 x 900000 pixels, and at most 268 million can be opened."},
        {damagedTiff(), unreadable + " (A row of the TIFF cannot be read)" + hint},
    };
    for (const auto& [path, reason] : cases) {
        const harness::DialogAnswerer user;
        EXPECT_FALSE(OvSourceImage(path).isValid());
        ASSERT_EQ(user.boxes().size(), 1);
        EXPECT_TRUE(user.boxes()[0].text.startsWith("Sorry - could not open file " + path + "\n\n" + reason))
            << qPrintable(user.boxes()[0].text);
    }

    const harness::DialogAnswerer user;
    EXPECT_FALSE(OvSourceImage(QString()).isValid());
    EXPECT_TRUE(user.boxes().isEmpty());
}

// Said apart from the reason, which is for whoever reads the file's bytes.
TEST_F(ImageFiles, APictureCutShortThatCannotBeReadSaysThatItEndsEarly)
{
    const QString unreadable =
        "Sorry - could not open file %1\n\nIt is not a picture that can be read, or it is "
        "damaged.";
    const auto boxesOf = [](const QString& path, bool opens) {
        const harness::DialogAnswerer user;
        EXPECT_EQ(OvSourceImage(path).isValid(), opens) << qPrintable(path);
        return user.boxes();
    };
    for (const auto& [name, whole] : cutshort::wholeFiles()) {
        EXPECT_TRUE(boxesOf(writeFile(folder.filePath(name), whole), true).isEmpty()) << name;
        for (const QByteArray& cut : cutshort::cutsOf(whole)) {
            const QString path = writeFile(folder.filePath(name), cut);
            const auto boxes = boxesOf(path, false);
            ASSERT_EQ(boxes.size(), 1) << name;
            EXPECT_TRUE(boxes[0].text.startsWith(unreadable.arg(path))) << qPrintable(boxes[0].text);
            EXPECT_TRUE(boxes[0].text.contains(cutshort::endsEarly)) << qPrintable(boxes[0].text);
        }
    }
    // Nothing but the size of its rows tells a WBMP: one cut short is told by its name.
    const QByteArray wbmp =
        cutshort::toolkitFile(harness::noisePicture(40, 30).convertToFormat(QImage::Format_Mono), "wbmp");
    EXPECT_TRUE(boxesOf(writeFile(folder.filePath("picture.wbmp"), wbmp), true).isEmpty());
    for (const QByteArray& cut : cutshort::cutsOf(wbmp)) {
        const auto boxes = boxesOf(writeFile(folder.filePath("picture.wbmp"), cut), false);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(cutshort::endsEarly)) << qPrintable(boxes[0].text);
    }
    // The toolkit forgives a PNG that lacks only the checksum of its end.
    const QByteArray shallow = cutshort::wholeFiles()[0].bytes;
    for (const int missing : {1, 4})
        EXPECT_TRUE(
            boxesOf(writeFile(folder.filePath("unended.png"), shallow.chopped(missing)), true).isEmpty());
    // Nor does our own reader take it at less than its depth.
    const QByteArray deep = cutshort::wholeFiles()[1].bytes;
    for (const int missing : {1, 4}) {
        const harness::DialogAnswerer user;
        const OvSourceImage opened(writeFile(folder.filePath("unended.png"), deep.chopped(missing)));
        EXPECT_EQ(opened.imageMaster(), OvSourceImage::Rgba16Master) << missing;
        EXPECT_TRUE(user.boxes().isEmpty()) << missing;
    }

    // The reason that the check of the pixels' length found.
    const QByteArray bmp = cutshort::wholeFiles().back().bytes;
    const QString path = writeFile(folder.filePath("cut.bmp"), bmp.first(bmp.size() * 9 / 10));
    EXPECT_TRUE(boxesOf(path, false).value(0).text.contains("(The BMP's data is too short for its size)"));

    const std::pair<QString, QString> damaged[] = {
        {writeFile(folder.filePath("shallow.png"),
                   cutshort::withBadChecksum(cutshort::wholeFiles()[0].bytes)),
         ""},
        {writeFile(folder.filePath("deep.png"), cutshort::withBadChecksum(cutshort::wholeFiles()[1].bytes)),
         ""},
        {damagedTiff(), " (A row of the TIFF cannot be read)"},
        {damagedTiff(true, "w", "deep.tif"), " (A row of the TIFF cannot be read)"},
        {damagedTiff(true, "w8", "deep-big.tif"), " (A row of the TIFF cannot be read)"},
    };
    for (const auto& [path, reason] : damaged) {
        const auto boxes = boxesOf(path, false);
        ASSERT_EQ(boxes.size(), 1) << qPrintable(path);
        EXPECT_TRUE(boxes[0].text.startsWith(unreadable.arg(path) + reason)) << qPrintable(boxes[0].text);
        EXPECT_FALSE(boxes[0].text.contains("ends early")) << qPrintable(boxes[0].text);
    }
}

// A byte changed so that a part points past the file's end, in a file that ends with the mark of its
// format's end: it was not cut short, and nothing says that it was, whichever door it comes by.
TEST_F(ImageFiles, AFileDamagedBeforeTheMarkOfItsEndIsNotSaidToEndEarly)
{
    for (const auto& [name, format, bytes] : cutshort::damagedFiles()) {
        SCOPED_TRACE(name);
        const auto boxes = boxesByPathAndDropped(writeFile(folder.filePath(name), bytes), bytes);
        // Opened in part or refused, and said so by either door where it is opened.
        ASSERT_GE(boxes.size(), 1);
        for (const auto& box : boxes) {
            EXPECT_FALSE(box.text.contains("ends early")) << qPrintable(box.text);
            EXPECT_TRUE(box.text.contains("The file is damaged: a part of it points past its end") ||
                        box.text.contains("is damaged, and part of the picture may be missing"))
                << qPrintable(box.text);
        }
    }
}

// A cut that ends a file just after bytes that are its format's mark of an end, of a thumbnail or of
// pixels, is a cut, whether the file is refused or opened in part: the whole file opens in silence.
TEST_F(ImageFiles, AFileCutJustAfterBytesThatAreAMarkOfAnEndIsSaidToEndEarly)
{
    for (const auto& [name, format, whole, cutAt] : cutshort::cutByChanceFiles()) {
        SCOPED_TRACE(name);
        {
            const harness::DialogAnswerer user;
            const OvSourceImage opened(writeFile(folder.filePath(name), whole));
            EXPECT_TRUE(opened.isValid());
            EXPECT_EQ(user.boxes().size(), 0);
        }
        const QByteArray bytes = whole.first(cutAt);
        const auto boxes = boxesByPathAndDropped(writeFile(folder.filePath(name), bytes), bytes);
        ASSERT_GE(boxes.size(), 1);
        for (const auto& box : boxes) {
            EXPECT_TRUE(box.text.contains(cutshort::endsEarly) ||
                        box.text.contains("ends early, and part of the picture is missing"))
                << qPrintable(box.text);
            EXPECT_FALSE(box.text.contains("damaged: a part of it points past its end"))
                << qPrintable(box.text);
        }
    }
}

// A file cut within its header, or just after it, is taken by the toolkit for no picture at all: it is known
// by the header that it begins as, and said to end early by every door, whatever its name. Where its bytes
// are also those of a file that was not cut, it is not. Every sound file of those kinds opens in silence.
TEST_F(ImageFiles, AFileCutWithinOrJustAfterItsHeaderIsSaidToEndEarlyByEveryDoor)
{
    const QImage noise = harness::noisePicture(40, 30);
    const QByteArray png = cutshort::toolkitFile(noise, "png");
    const QByteArray webp = cutshort::toolkitFile(noise, "webp");
    const QByteArray mng = cutshort::mngFile(png);
    const QByteArray ico = cutshort::toolkitFile(noise, "ico");
    const QByteArray tga = cutshort::tgaFile(noise);
    const QByteArray xbm = cutshort::toolkitFile(noise.convertToFormat(QImage::Format_Mono), "xbm");
    const QByteArray gif = cutshort::gifFile();
    const QByteArray xpm = cutshort::toolkitFile(noise, "xpm");
    QBuffer lossless;
    lossless.open(QIODevice::WriteOnly);
    QImageWriter losslessWriter(&lossless, "webp");
    losslessWriter.setQuality(100);
    ASSERT_TRUE(losslessWriter.write(noise));
    enum Told { opens, endsEarly, refused };
    const struct {
        const char* name;
        QByteArray bytes;
        Told told;
    } cases[] = {
        {"signature.png", png.first(4), endsEarly},
        {"header.png", png.first(8 + 8 + 13), endsEarly},
        {"riff.webp", webp.first(6), endsEarly},
        {"header.webp", webp.first(12), endsEarly},
        {"signature.mng", mng.first(4), endsEarly},
        {"header.mng", mng.first(8 + 8 + 28), endsEarly},
        {"header.ico", ico.first(6), endsEarly},
        {"entry.ico", ico.first(21), endsEarly},
        {"directory.ico", ico.first(22), endsEarly},
        {"header.tga", tga.first(17), endsEarly},
        {"after header.tga", tga.first(18), endsEarly},
        {"signature.tga", tga.chopped(15), endsEarly},
        {"define.xbm", xbm.first(10), endsEarly},
        {"header.xbm", xbm.first(xbm.indexOf('{') + 1), endsEarly},
        {"signature.gif", gif.first(4), endsEarly},
        {"comment.xpm", xpm.first(6), endsEarly},
        // Too little of a header to tell its kind, or the bytes of an older TGA with some after its pixels.
        {"three.png", png.first(3), refused},
        {"sides.tga", tga.first(16), refused},
        {"offsets.tga", tga.chopped(18), refused},
        {"older.tga", tga.chopped(26), refused},
        {"picture.png", png, opens},
        {"grey.png", cutshort::toolkitFile(noise.convertToFormat(QImage::Format_Grayscale8), "png"), opens},
        {"indexed.png", cutshort::toolkitFile(noise.convertToFormat(QImage::Format_Indexed8), "png"), opens},
        {"deep.png", cutshort::toolkitFile(noise.convertToFormat(QImage::Format_RGBA64), "png"), opens},
        {"lossy.webp", webp, opens},
        {"lossless.webp", lossless.data(), opens},
        {"picture.mng", mng, opens},
        {"picture.ico", ico, opens},
        {"small.ico", cutshort::toolkitFile(noise.scaled(16, 12), "ico"), opens},
        {"cursor.cur", cutshort::toolkitFile(noise, "cur"), opens},
        {"picture.tga", tga, opens},
        {"named.tga", cutshort::tgaFile(noise, "noise"), opens},
        {"unsigned.tga", tga.chopped(5), opens},
        {"picture.xbm", xbm, opens},
        {"picture.gif", gif, opens},
        {"picture.xpm", xpm, opens},
    };
    // A file known to be cut is not named as a kind that it is not.
    const auto saysEarly = [](const QString& text) {
        return text.contains(cutshort::endsEarly) && !text.contains("older kind") &&
               !text.contains("holds text");
    };
    for (const auto& [name, bytes, told] : cases) {
        SCOPED_TRACE(name);
        for (const QString& path :
             {folder.filePath(name), folder.filePath("misnamed.jpg"), folder.filePath("nameless")}) {
            const harness::DialogAnswerer user;
            const OvSourceImage opened(writeFile(path, bytes));
            EXPECT_EQ(opened.isValid(), told == opens) << qPrintable(path);
            ASSERT_EQ(user.boxes().size(), told == opens ? 0 : 1) << qPrintable(path);
            if (told != opens) {
                EXPECT_EQ(saysEarly(user.boxes()[0].text), told == endsEarly)
                    << qPrintable(user.boxes()[0].text);
            }
        }
        // Dropped or pasted, with nothing named; downloaded, with a format that its contents or the server
        // name.
        for (const QByteArray& served : {QByteArray(), QByteArray("png")}) {
            QByteArray body = bytes;
            QBuffer file(&body);
            file.open(QIODevice::ReadOnly);
            const QByteArray byContents = served.isEmpty() ? QByteArray() : formatByContents(file);
            ReadingFaults faults;
            const std::unique_ptr<OvSourceImage> read = OvSourceImage::readReceivedFile(
                file, byContents.isEmpty() ? served : byContents, name, faults);
            EXPECT_EQ(read != nullptr, told == opens) << served.constData();
            if (told != opens) {
                EXPECT_EQ(saysEarly(refusalText(faults)), told == endsEarly)
                    << qPrintable(refusalText(faults));
            }
        }
    }
}

// Nothing but its header and the size of its rows tells a WBMP, and a cut takes the size away: one whose
// whole header is a WBMP's is said to end early whatever its name, and however it came, while a whole one
// opens by any name, and a file that merely begins with zeros is not said to end early.
TEST_F(ImageFiles, AWbmpCutShortIsSaidToEndEarlyWhateverItsName)
{
    const QByteArray wbmp =
        cutshort::toolkitFile(harness::noisePicture(40, 30).convertToFormat(QImage::Format_Mono), "wbmp");
    ASSERT_TRUE(wbmp.startsWith(QByteArray::fromHex("0000281e")));
    const struct {
        const char* name;
        QByteArray bytes;
        bool endsEarly;
    } cases[] = {
        {"half.wbmp", wbmp.first(wbmp.size() / 2), true},
        {"half.png", wbmp.first(wbmp.size() / 2), true},
        {"half", wbmp.first(wbmp.size() / 2), true},
        {"header.bin", wbmp.first(4), true},
        {"cut header", wbmp.first(3), false},
        {"heic", QByteArray::fromHex("00000018") + "ftypheic" + QByteArray(12, '\0'), false},
        {"zeros", QByteArray(64, '\0'), false},
    };
    for (const auto& [name, bytes, endsEarly] : cases) {
        SCOPED_TRACE(name);
        const QString path = writeFile(folder.filePath(name), bytes);
        {
            const harness::DialogAnswerer user;
            const OvSourceImage opened(path);
            EXPECT_FALSE(opened.isValid());
            ASSERT_EQ(user.boxes().size(), 1);
            EXPECT_EQ(user.boxes()[0].text.contains(cutshort::endsEarly), endsEarly)
                << qPrintable(user.boxes()[0].text);
        }
        // As a download's body, which has no name.
        QByteArray body = bytes;
        QBuffer file(&body);
        file.open(QIODevice::ReadOnly);
        ReadingFaults faults;
        EXPECT_FALSE(OvSourceImage::readReceivedFile(file, {}, name, faults));
        EXPECT_EQ(refusalText(faults).contains(cutshort::endsEarly), endsEarly)
            << qPrintable(refusalText(faults));
    }
    for (const char* name : {"whole.wbmp", "whole.png", "whole"}) {
        const harness::DialogAnswerer user;
        const OvSourceImage opened(writeFile(folder.filePath(name), wbmp));
        EXPECT_EQ(opened.size(), QSize(40, 30)) << name;
        EXPECT_TRUE(user.boxes().isEmpty()) << name;
    }
}

// What the file holds may be what the user wants: opened as far as it goes, whatever its name, however it
// came, and said.
TEST_F(ImageFiles, AJpegCutShortOpensAndSaysSo)
{
    const QImage noise = harness::noisePicture(64, 48);
    const QByteArray plain = harness::jpegFile(noise);
    // A thumbnail's end within the headers is not the picture's.
    const QByteArray thumbnail =
        QByteArray(plain).insert(2, QByteArray::fromHex("ffe1000c457869660000ffd8ffd9"));
    const QByteArray progressive = harness::jpegFile(noise, true);
    const QByteArray arithmetic = cutshort::arithmeticJpeg(noise);
    const QString cut = "The file %1 ends early, and part of the picture is missing.";
    // Arithmetic codes that end with the file may be whole, or have lost the end of their last row.
    const QString perhaps =
        "The file %1 may end early: nothing in it tells whether part of the picture is missing.";
    const struct {
        QString name;
        QByteArray bytes;
        QString warning;
    } cases[] = {
        {"arithmetic.jpg", arithmetic.first(arithmetic.size() / 2), cut},
        {"unended arithmetic.jpg", arithmetic.chopped(2), perhaps},
        {"half.jpg", plain.first(plain.size() / 2), cut},
        {"half.png", plain.first(plain.size() / 2), cut},
        {"thumbnail.jpg", thumbnail.first(thumbnail.size() - 100), cut},
        {"progressive.jpg", progressive.first(progressive.size() * 2 / 3), cut},
        {"unended.jpg", plain.first(plain.size() - 2), {}},
        {"whole.jpg", thumbnail, {}},
        {"progressive.jpeg", progressive, {}},
        {"trailing.jpg", plain + QByteArray(64, '\0'), {}},
        {"arithmetic.jpeg", arithmetic, {}},
    };
    for (const auto& [name, bytes, warning] : cases) {
        const QString path = writeFile(folder.filePath(name), bytes);
        QList<harness::DialogAnswerer::Box> boxes;
        {
            const harness::DialogAnswerer user;
            const OvSourceImage opened(path);
            EXPECT_EQ(opened.size(), noise.size()) << qPrintable(name);
            boxes = user.boxes();
        }
        ASSERT_EQ(boxes.size(), warning.isEmpty() ? 0 : 1) << qPrintable(name);
        if (!warning.isEmpty()) {
            EXPECT_EQ(boxes[0].text, warning.arg(path));
        }

        const harness::DialogAnswerer user;
        const OvSourceImage dropped(NamedImage(QImage::fromData(bytes), QUrl::fromLocalFile(path), bytes));
        EXPECT_EQ(dropped.size(), noise.size()) << qPrintable(name);
        ASSERT_EQ(user.boxes().size(), warning.isEmpty() ? 0 : 1) << qPrintable(name);
        if (!warning.isEmpty()) {
            EXPECT_EQ(user.boxes()[0].text, warning.arg(name));
        }
    }
}

// A PGM or PPM of numbers whose last sample runs to the end of the file is read whole, though a cut may have
// taken digits of that sample: said where more digits would still make a sample that its header allows.
// The toolkit makes up the pixels that an XPM's rows lack: such a file opens with the toolkit's pixels and
// says that it is damaged, by its path under any name and as dropped bytes. Sound XPMs, odd ones among them,
// open in silence with the same pixels as before.
TEST_F(ImageFiles, AnXpmWhoseRowsLackPixelsOpensAndSaysThatItIsDamaged)
{
    const QImage noise = harness::noisePicture(cutshort::width, cutshort::height);
    const QByteArray head = "/* XPM */\nstatic char *p[] = {\n";
    const std::pair<const char*, QByteArray> sound[] = {
        {"noise.xpm", cutshort::toolkitFile(noise, "xpm")},
        {"palette.xpm",
         cutshort::toolkitFile(noise.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither), "xpm")},
        {"transparent.xpm",
         cutshort::toolkitFile(
             harness::noisePicture(5, 4).convertToFormat(QImage::Format_ARGB32).copy(0, 0, 3, 2), "xpm")},
        // A hot spot and an extension after the rows, a blank as a pixel's characters, a colour of several
        // keys, comments between the strings and rows longer than the width.
        {"odd.xpm", head + "\"3 2 2 1 1 0 XPMEXT\",\n/* colors */\n\"  c None\",\n\"b s edge m black c "
                           "#0000FF\",\n/* pixels */\n\" b \",\n\"b bb\",\n\"XPMEXT ext word\",\n"
                           "\"XPMENDEXT\"};\n"},
        {"five characters.xpm",
         head + "\"2 1 2 5\",\n\"abcde c #FF0000\",\n\"bbcdf c #0000FF\",\n\"abcdebbcdf\"};\n"},
        {"nine characters.xpm",
         head +
             "\"2 1 2 9\",\n\"abcdefghi c #FF0000\",\n\"abcdefghj c #0000FF\",\n\"abcdefghjabcdefghi\"};\n"},
        {"wide codes.xpm", head + "\"2 1 2 3\",\n\"a.. c #FF0000\",\n\"a.b c #00FF00\",\n\"a..a.b\"};\n"},
    };
    for (const auto& [name, bytes] : sound)
        expectTheToolkitsPixelsToldDamagedWhere(name, bytes, false, "xpm");
    for (const auto& [name, format, bytes] : cutshort::xpmsLackingPixels())
        expectTheToolkitsPixelsToldDamagedWhere(name, bytes, true, "xpm");
}

// The toolkit wraps a sample above the largest that a PGM's or a PPM's header allows, and reads a PBM's
// digit by its lowest bit: such a file opens with the toolkit's pixels and says that it is damaged, by its
// path under any name and as dropped bytes. Sound files, at every depth and with comments and odd white
// space, open in silence with the same pixels as before.
TEST_F(ImageFiles, APnmWithASampleAboveItsLargestOpensAndSaysThatItIsDamaged)
{
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray samples;
        for (const int value : values)
            samples += char(value);
        return samples;
    };
    const QImage noise = harness::noisePicture(cutshort::width, cutshort::height);
    const std::pair<const char*, QByteArray> sound[] = {
        {"noise.ppm", cutshort::toolkitFile(noise, "ppm")},
        {"noise.pgm", cutshort::toolkitFile(noise.convertToFormat(QImage::Format_Grayscale8), "pgm")},
        {"noise.pbm", cutshort::toolkitFile(noise.convertToFormat(QImage::Format_Mono), "pbm")},
        {"bitmap.pbm", "P1\n4 2\n0 1 0 1\n1 0 1 0\n"},
        {"one.pgm", "P2 2 1 1 0 1"},
        {"fifteen.pgm", "P2\n3 1\n15\n0 15 00015\n"},
        {"commented.ppm", "P3\n1 1 # size\n255\n255#red\n\t0\r\n128 # last\n"},
        {"deepest.pgm", "P2\n2 1\n65535\n65535 0\n"},
        {"shallow raw.pgm", "P5\n3 1\n15\n" + bytes({0, 15, 7})},
        {"shallow raw.ppm", "P6\n1 1\n100\n" + bytes({100, 0, 50})},
        {"deep raw.pgm", "P5\n2 1\n1000\n" + bytes({0x03, 0xE8, 0, 1})},
        {"deepest raw.pgm", "P5\n2 1\n65535\n" + bytes({0xFF, 0xFF, 0, 0})},
        {"extra after.pgm", "P2\n1 1\n15\n15 99\n"},
    };
    const std::pair<const char*, QByteArray> damaged[] = {
        {"above.pgm", "P2\n2 1\n15\n100 15\n"},
        {"just above.pgm", "P2\n2 1\n255\n256 0\n"},
        {"last above.ppm", "P3\n2 1\n15\n0 0 0 0 0 16"},
        {"above deepest.pgm", "P2\n2 1\n65535\n65536 0\n"},
        {"many digits.pgm", "P2\n1 1\n255\n99999999999999999999\n"},
        {"digit.pbm", "P1\n3 1\n0 2 1\n"},
        {"shallow raw.pgm", "P5\n2 1\n15\n" + bytes({16, 0})},
        {"shallow raw.ppm", "P6\n1 1\n100\n" + bytes({0, 0, 101})},
        {"deep raw.pgm", "P5\n2 1\n1000\n" + bytes({0, 0, 0x03, 0xE9})},
    };
    for (const auto& [name, bytes] : sound)
        expectTheToolkitsPixelsToldDamagedWhere(name, bytes, false);
    for (const auto& [name, bytes] : damaged)
        expectTheToolkitsPixelsToldDamagedWhere(name, bytes, true);
}

// The toolkit tells an XPM's colours apart by the last four characters of their pixels alone, and takes two
// that end alike for the later of them. Such a file opens with each colour its own, as the same file of
// shorter characters does, in silence, by its path under any name and as dropped bytes; one whose pixels
// name no colour still says that it is damaged.
TEST_F(ImageFiles, AnXpmWhoseColoursEndAlikeOpensWithEachItsOwnColour)
{
    struct Xpm {
        const char* name;
        std::vector<QByteArray> codes;
        std::vector<QByteArray> colours; ///< of each code, what follows it
        std::vector<std::vector<int>> rows;
        QByteArray extra = {}; ///< after the header's numbers
        QByteArray after = {}; ///< strings after the rows
    };
    // Of `xpm`, with its pixels in `codes`.
    const auto file = [](const Xpm& xpm, const std::vector<QByteArray>& codes) {
        QByteArray text = "/* XPM */\nstatic char *p[] = {\n/* columns rows colors chars-per-pixel */\n\"" +
                          QByteArray::number(xpm.rows[0].size()) + ' ' + QByteArray::number(xpm.rows.size()) +
                          ' ' + QByteArray::number(xpm.colours.size()) + ' ' +
                          QByteArray::number(codes[0].size()) + xpm.extra + "\",\n";
        for (std::size_t colour = 0; colour < xpm.colours.size(); ++colour)
            text += '"' + codes[colour] + ' ' + xpm.colours[colour] + "\",\n";
        text += "/* pixels */\n";
        for (const auto& row : xpm.rows) {
            text += '"';
            for (const int code : row)
                text += codes[std::size_t(code)];
            text += "\",\n";
        }
        return text + xpm.after + "};\n";
    };
    // Two characters for each code, the same for the same code.
    const auto shorter = [](const std::vector<QByteArray>& codes) {
        std::vector<QByteArray> fewer;
        for (const QByteArray& code : codes) {
            const auto first = std::size_t(std::ranges::find(codes, code) - codes.begin());
            fewer.push_back(QByteArray(1, char('0' + first / 64)) + char('0' + first % 64));
        }
        return fewer;
    };
    // Of more than 256 colours, which the toolkit reads into a picture of colours rather than of a palette,
    // and more bytes than a reader takes at once.
    Xpm many{"many.xpm", {}, {}, std::vector<std::vector<int>>(200)};
    for (int colour = 0; colour < 300; ++colour) {
        many.codes.push_back(QByteArray(1, char('A' + colour / 26)) + char('a' + colour % 26) + "wxyz");
        many.colours.push_back("c #" + QByteArray::number(0x10000 * colour + 77, 16).rightJustified(6, '0'));
    }
    for (std::size_t y = 0; y < many.rows.size(); ++y) {
        for (std::size_t x = 0; x < 150; ++x)
            many.rows[y].push_back(int((2 * x + y) % 300));
    }
    const std::vector<Xpm> sound{
        {"five.xpm",
         {"abcde", "bbcde", "abcdf"},
         {"c #FF0000", "c #0000FF", "c #00FF00"},
         {{0, 1, 2}, {1, 0, 0}}},
        // Transparency, a colour of several keys, a hot spot, an extension and rows longer than the width.
        {"odd.xpm",
         {"  none   ", "abc......", "xyz......"},
         {"c None", "s edge m black c #0000FF", "c red"},
         {{0, 1, 2, 0}, {2, 2, 1, 1}},
         " 1 0 XPMEXT",
         "\"XPMEXT ext word\",\n\"XPMENDEXT\",\n"},
        {"twice.xpm", {"abcde", "bbcde", "abcde"}, {"c #FF0000", "c #0000FF", "c #00FF00"}, {{0, 1}, {2, 1}}},
        many,
    };
    const auto open = [&](const char* name, const QByteArray& bytes) {
        std::vector<QImage> pixels;
        for (const QString& path :
             {folder.filePath(name), folder.filePath("misnamed.jpg"), folder.filePath("nameless")}) {
            const harness::DialogAnswerer user;
            const OvSourceImage opened(writeFile(path, bytes));
            const OvSourceImage dropped(
                NamedImage(QImage::fromData(bytes), QUrl::fromLocalFile(path), bytes));
            for (const OvSourceImage* picture : {&opened, &dropped})
                pixels.push_back(picture->image().convertToFormat(QImage::Format_ARGB32));
            EXPECT_TRUE(user.boxes().isEmpty()) << qPrintable(path);
        }
        return pixels;
    };
    for (const Xpm& xpm : sound) {
        SCOPED_TRACE(xpm.name);
        const QImage meant =
            QImage::fromData(file(xpm, shorter(xpm.codes)), "xpm").convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(meant.isNull());
        const QByteArray bytes = file(xpm, xpm.codes);
        // Else the file would not tell the fault.
        ASSERT_NE(QImage::fromData(bytes, "xpm").convertToFormat(QImage::Format_ARGB32), meant);
        for (const QImage& pixels : open(xpm.name, bytes))
            EXPECT_EQ(pixels, meant);
    }

    const QByteArray lacking = file({"lacking.xpm",
                                     {"abcde", "bbcde", "zzzzz"},
                                     {"c #FF0000", "c #0000FF", "c #00FF00"},
                                     {{0, 1, 2}, {1, 0, 1}}},
                                    {"abcde", "bbcde", "zzzzz"})
                                   .replace("bbcdeabcdebbcde", "bbcdeabcdexbcde");
    const harness::DialogAnswerer user;
    const OvSourceImage opened(writeFile(folder.filePath("lacking.xpm"), lacking));
    EXPECT_EQ(opened.image().convertToFormat(QImage::Format_ARGB32).pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(opened.image().convertToFormat(QImage::Format_ARGB32).pixel(1, 1), qRgb(255, 0, 0));
    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_TRUE(user.boxes()[0].text.contains("is damaged, and part of the picture may be missing"));
}

TEST_F(ImageFiles, APlainPnmWhoseLastSampleMayBeCutOpensAndSaysSo)
{
    const QString perhaps =
        "The file %1 may end early: nothing in it tells whether part of the picture is missing.";
    const struct {
        QString name;
        QByteArray bytes;
        QSize size;
        QString warning;
    } cases[] = {
        {"cut.pgm", "P2\n3 1\n255\n10 20 20", {3, 1}, perhaps},
        {"cut.ppm", "P3\n1 1\n255\n10 20 3", {1, 1}, perhaps},
        {"cut.png", "P2\n3 1\n255\n10 20 20", {3, 1}, perhaps},
        {"cut", "P3\n1 1\n255\n10 20 3", {1, 1}, perhaps},
        {"deep.pgm", "P2\n2 1\n65535\n100 6553", {2, 1}, perhaps},
        {"unended.pgm", "P2\n3 1\n255\n10 20 200", {3, 1}, {}},
        {"deep unended.pgm", "P2\n2 1\n65535\n100 6554", {2, 1}, {}},
        {"whole.pgm", "P2\n3 1\n255\n10 20 20\n", {3, 1}, {}},
        {"comment.pgm", "P2\n3 1\n255\n10 20 20 # 1", {3, 1}, {}},
        {"bitmap.pbm", "P1\n3 1\n0 1 0", {3, 1}, {}},
        {"more.pgm", "P2\n2 1\n255\n10 20 2", {2, 1}, {}},
        {"short.pgm", "P2\n3 1\n255\n10 20", {0, 0}, cutshort::endsEarly},
    };
    for (const auto& [name, bytes, size, warning] : cases) {
        const QString path = writeFile(folder.filePath(name), bytes);
        QList<harness::DialogAnswerer::Box> boxes;
        {
            const harness::DialogAnswerer user;
            const OvSourceImage opened(path);
            EXPECT_EQ(opened.size(), size) << qPrintable(name);
            boxes = user.boxes();
        }
        ASSERT_EQ(boxes.size(), warning.isEmpty() ? 0 : 1) << qPrintable(name);
        if (warning == perhaps) {
            EXPECT_EQ(boxes[0].text, warning.arg(path));
        } else if (!warning.isEmpty()) {
            EXPECT_TRUE(boxes[0].text.contains(warning)) << qPrintable(boxes[0].text);
        }
        if (size.isEmpty())
            continue;
        const harness::DialogAnswerer user;
        const OvSourceImage dropped(NamedImage(QImage::fromData(bytes), QUrl::fromLocalFile(path), bytes));
        EXPECT_EQ(dropped.size(), size) << qPrintable(name);
        ASSERT_EQ(user.boxes().size(), warning.isEmpty() ? 0 : 1) << qPrintable(name);
        if (!warning.isEmpty()) {
            EXPECT_EQ(user.boxes()[0].text, warning.arg(name));
        }
    }
}

TEST(StoredImage, EveryKindOfMasterComesBackBitForBit)
{
    const HostRow deep({{1, 2, 32768, 4}, {5, 6, 7, 0}});
    const OvSourceImage deepAgain(deep.image.toVariant());
    EXPECT_EQ(deepAgain.format(), PxPixelColour15);
    EXPECT_EQ(deepAgain.filename(), "host");
    EXPECT_EQ(deepPixels(deepAgain), deep.pixels);

    gil::bgra8_pixel_t pixel(10, 20, 30, 40);
    const OvSourceImage shallow(gil::interleaved_view(1, 1, &pixel, 4), "host");
    const OvSourceImage shallowAgain(shallow.toVariant());
    EXPECT_EQ(shallowAgain.imageMaster(), OvSourceImage::Rgba8Master);
    EXPECT_EQ(shallowAgain.image().pixel(0, 0), qRgba(30, 20, 10, 40));

    const OvSourceImage toolkit(NamedImage(harness::noisePicture(3, 2)));
    const OvSourceImage toolkitAgain(toolkit.toVariant());
    EXPECT_TRUE(toolkitAgain.isValid());
    EXPECT_EQ(toolkitAgain.image(), toolkit.image());
    EXPECT_NE(toolkitAgain.masterView().data, toolkit.masterView().data);
}

// A project's pictures are large, and those of a document just read are held nowhere else.
TEST(StoredImage, APictureHeldOnlyByItsMapIsTakenNotCopied)
{
    QVariant stored = OvSourceImage(NamedImage(harness::noisePicture(30, 20))).toVariant();
    const uchar* pixels = stored.toMap().value("imageImage_").value<QImage>().constBits();
    const OvSourceImage again(std::move(stored));
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(again.image().constBits(), pixels);
}

// A deep picture comes back with its 8-bit copy, which found no room in a project read near the end of the
// memory: the picture was not valid, and the project was called damaged.
TEST(StoredImage, ADeepPictureWhoseCopyFindsNoRoomDidNotFit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren oneArena;
    const auto read = [] {
        QLoggingCategory::setFilterRules("default.debug=false");
        // 32 MB of pixels, and a copy of 16 MB: the room left holds the first alone.
        constexpr int side = 2000;
        std::vector<Pixel16> pixels(side * side, Pixel16{1000, 2000, 3000, 32768});
        const OvSourceImage host(gil::interleaved_view(side, side,
                                                       reinterpret_cast<gil::bgra16_pixel_t*>(pixels.data()),
                                                       side * sizeof(Pixel16)),
                                 "host");
        QVariant stored = host.toVariant();
        pixels = {};
        harness::capAddressSpace(rlim_t(40) << 20);
        try {
            std::fprintf(stderr, "%s\n", OvSourceImage(std::move(stored)).isValid() ? "valid" : "not valid");
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "no room\n");
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(read(), testing::ExitedWithCode(0), "^no room\n$");
}

TEST(StoredImage, NothingInTheMapIsTrusted)
{
    const QVariantMap sound = HostRow(twoPixels).image.toVariant().toMap();
    const auto changed = [&](QVariantMap changes) {
        QVariantMap map = sound;
        map.insert(changes);
        return QVariant(map);
    };
    for (const QVariant& damaged :
         {changed({{"format_", 1}}), changed({{"format_", 4}}), changed({{"imageMaster_", 0}}),
          changed({{"imageMaster_", 3}, {"format_", 1}}), changed({{"imageMaster_", 2}, {"format_", 1}}),
          changed({{"imageImage_", sound["imageImage_"].toByteArray().chopped(20)}}),
          changed({{"imageImage_", 5}})})
        EXPECT_THROW(OvSourceImage{damaged}, ImageError);

    EXPECT_FALSE(OvSourceImage(changed({{"valid_", false}})).isValid());
    EXPECT_FALSE(OvSourceImage(QVariant(QVariantMap{{"valid_", true}})).isValid());

    QImage oneBit(9, 1, QImage::Format_Mono);
    oneBit.fill(0);
    EXPECT_EQ(OvSourceImage(QVariant(QVariantMap{{"imageImage_", oneBit}})).masterView().rowBytes, 36);
}

} // namespace
