#include "BoundedFiles.h"
#include "CutShortFiles.h"
#include "DeepPicture.h"
#include "app/files/OddFiles.h"
#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "image/ImageLimits.h"
#include "image/NamedImage.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <malloc.h>
#include <png.h>

namespace {

using harness::writeFile;

/// What a reading gives: the picture, its deep pixels where it has them, and what the user is told.
struct Reading {
    QImage image;
    std::vector<Pixel16> deep;
    QStringList told;
};

/// Reads the file with every block that the allocator hands out filled with `left`, as memory that an
/// earlier picture left would be. Blocks of a kilobyte or less may come back as they were last freed, so
/// the fixtures are larger.
Reading readAmid(const QString& path, int left)
{
    const harness::DialogAnswerer user;
    Reading reading;
    mallopt(M_PERTURB, left ^ 0xFF);
    {
        const OvSourceImage image(path);
        reading.image = image.image().copy();
        reading.deep = deepPixels(image);
    }
    mallopt(M_PERTURB, 0);
    for (const harness::DialogAnswerer::Box& box : user.boxes())
        reading.told << box.text;
    return reading;
}

inline QByteArray le16(int value)
{
    return QByteArray(1, char(value & 0xFF)) + char((value >> 8) & 0xFF);
}
inline QByteArray le24(int value)
{
    return le16(value) + char((value >> 16) & 0xFF);
}
inline QByteArray le32(quint32 value)
{
    return le16(int(value & 0xFFFF)) + le16(int(value >> 16));
}
inline QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray written(const QImage& picture, const char* format, int quality = -1)
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    writer.write(picture);
    return file.data();
}

/// An 8-bit RGB PNG of the picture, interlaced.
QByteArray interlacedPng(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    QByteArray bytes;
    png_set_write_fn(
        png, &bytes,
        [](png_structp session, png_bytep data, png_size_t length) {
            static_cast<QByteArray*>(png_get_io_ptr(session))
                ->append(reinterpret_cast<const char*>(data), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(rgb.width()), png_uint_32(rgb.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_ADAM7, 0, 0);
    png_write_info(png, info);
    for (int pass = png_set_interlace_handling(png); pass > 0; --pass) {
        for (int y = 0; y < rgb.height(); ++y)
            png_write_row(png, rgb.constScanLine(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

/// A BMP of 40 x 30 pixels of 8 or 4 bits, run-length coded: a run and the end of the line in each row, a
/// skip after row 4, and the end of the picture after row 20.
QByteArray skippingBmp(int bits)
{
    QByteArray codes;
    for (int y = 0; y < 20; ++y)
        codes +=
            char(10) + QByteArray(1, char(y * 11 + 1)) + QByteArray::fromHex(y == 4 ? "00020503" : "0000");
    codes += QByteArray::fromHex("0001");
    const quint32 colours = 1U << bits;
    const quint32 pixelsAt = 14 + 40 + colours * 4;
    QByteArray palette;
    for (quint32 index = 0; index < colours; ++index)
        palette += QByteArray(1, char(index * 7)) + char(index * 3) + char(255 - index) + '\0';
    return "BM" + le32(pixelsAt + quint32(codes.size())) + le32(0) + le32(pixelsAt) + le32(40) + le32(40) +
           le32(30) + le16(1) + le16(bits) + le32(bits == 8 ? 1 : 2) + le32(quint32(codes.size())) +
           le32(2835) + le32(2835) + le32(colours) + le32(0) + palette + codes;
}

/// The GIF of one frame of 40 x 30 at (7, 9) on a screen of 60 x 50.
QByteArray placedGif()
{
    QByteArray gif = cutshort::gifFile({1, false, true, {40, 30}});
    qToLittleEndian(quint16(60), gif.data() + 6);
    qToLittleEndian(quint16(50), gif.data() + 8);
    const qsizetype description = gif.indexOf(QByteArray::fromHex("21F904000A000000")) + 8;
    qToLittleEndian(quint16(7), gif.data() + description + 1);
    qToLittleEndian(quint16(9), gif.data() + description + 3);
    return gif;
}

QByteArray riffChunk(const char* type, const QByteArray& data)
{
    return type + le32(quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

/// An animation of one frame, `frame` without its RIFF header, of 20 x 10 pixels at (8, 6) on a canvas of
/// 40 x 30, whose flags say that it has alpha where `alpha`.
QByteArray animatedWebp(const QByteArray& frame, bool alpha)
{
    const QByteArray flags(1, char(0x02 | (alpha ? 0x10 : 0)));
    const QByteArray canvas = flags + QByteArray(3, '\0') + le24(39) + le24(29);
    const QByteArray placed =
        le24(4) + le24(3) + le24(19) + le24(9) + le24(100) + char(0x02) + frame.sliced(12);
    const QByteArray form = "WEBP" + riffChunk("VP8X", canvas) +
                            riffChunk("ANIM", le32(0xFF112233) + le16(0)) + riffChunk("ANMF", placed);
    return "RIFF" + le32(quint32(form.size())) + form;
}

QByteArray icnsElement(const char* type, const QByteArray& data)
{
    return type + be32(quint32(data.size() + 8)) + data;
}
QByteArray icnsFile(const QByteArray& elements)
{
    return "icns" + be32(quint32(elements.size() + 8)) + elements;
}

/// The run-length codes of one colour of a 32 x 32 icon, all of `value`: seven runs of 130 and one of 114.
QByteArray codedColour(char value)
{
    QByteArray codes;
    for (int run = 0; run < 7; ++run)
        codes += QByteArray(1, char(0xFF)) + value;
    return codes + char(114 + 125) + value;
}

struct Case {
    QString name;
    QByteArray bytes;
};

std::vector<Case> cases()
{
    const QImage noise = harness::noisePicture(cutshort::width, cutshort::height);
    std::vector<Case> all;
    for (const cutshort::WholeFile& whole : cutshort::wholeFiles()) {
        all.push_back({whole.name, whole.bytes});
        all.push_back({QString("cut ") + whole.name, whole.bytes.first(whole.bytes.size() * 6 / 10)});
    }
    const QByteArray png = interlacedPng(noise);
    const QByteArray jpeg = harness::jpegFile(noise);
    const QByteArray progressive = harness::jpegFile(noise, true);
    const QByteArray gif = cutshort::gifFile({1, true, false, {40, 30}});
    const QByteArray frame = written(harness::noisePicture(20, 10, 9), "webp", 100);
    const QByteArray xbm = written(noise.convertToFormat(QImage::Format_Mono), "xbm");
    const QByteArray coded = codedColour(0x10) + codedColour(0x20) + codedColour(0x30);
    const std::vector<Case> more{
        {"interlaced.png", png},
        {"cut interlaced.png", png.first(png.size() * 6 / 10)},
        {"plain.jpg", jpeg},
        {"cut plain.jpg", jpeg.first(jpeg.size() * 6 / 10)},
        {"progressive.jpg", progressive},
        {"cut progressive.jpg", progressive.first(progressive.size() * 6 / 10)},
        {"cut early progressive.jpg", progressive.first(400)},
        {"interlaced.gif", gif},
        {"cut interlaced.gif", gif.first(gif.size() * 6 / 10)},
        {"placed.gif", placedGif()},
        {"cut placed.gif", placedGif().first(1200)},
        {"run lengths of 8.bmp", skippingBmp(8)},
        {"run lengths of 4.bmp", skippingBmp(4)},
        {"cut run lengths of 8.bmp", skippingBmp(8).chopped(20)},
        {"cut run lengths of 4.bmp", skippingBmp(4).chopped(20)},
        {"stopped.bmp", cutshort::stoppedRunLengths()},
        {"animation.webp", animatedWebp(frame, false)},
        {"animation with alpha.webp", animatedWebp(frame, true)},
        {"lossy animation.webp", animatedWebp(written(harness::noisePicture(20, 10, 9), "webp", 60), false)},
        {"cut values.xbm", xbm.first(xbm.size() * 6 / 10)},
        {"coded.icns", icnsFile(icnsElement("il32", coded))},
        {"short codes.icns", icnsFile(icnsElement("il32", coded.chopped(2)))},
        {"framed.mng",
         [] {
             QByteArray mng = cutshort::mngFile(written(harness::noisePicture(40, 30), "png"));
             qToBigEndian(quint32(60), mng.data() + 16);
             qToBigEndian(quint32(50), mng.data() + 20);
             return mng;
         }()},
    };
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Each reader, the toolkit's and ours, whole files and cut ones: the same file gives the same picture, and
// the same words, whatever an earlier picture left in memory.
TEST(LeftoverMemory, EveryReaderGivesTheSamePictureWhateverMemoryHeld)
{
    const QTemporaryDir folder;
    for (const Case& file : cases()) {
        SCOPED_TRACE(file.name.toStdString());
        const QString path = writeFile(folder.filePath(file.name), file.bytes);
        const Reading first = readAmid(path, 0x5C);
        const Reading second = readAmid(path, 0xA3);
        EXPECT_EQ(first.image.size(), second.image.size());
        EXPECT_EQ(harness::differingPixels(first.image, second.image), 0);
        EXPECT_EQ(first.deep, second.deep);
        EXPECT_EQ(first.told, second.told);
    }
}

// The toolkit clears the canvas of an animation only where the file says that it has alpha; around the first
// frame it is transparent either way, and the frame is the still picture that it holds.
TEST(LeftoverMemory, AnAnimatedWebpIsTransparentAroundItsFirstFrame)
{
    const QTemporaryDir folder;
    const QByteArray still = written(harness::noisePicture(20, 10, 9), "webp", 100);
    const QImage frame = QImage::fromData(still).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.size(), QSize(20, 10));
    QImage expected(40, 30, QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    QPainter(&expected).drawImage(8, 6, frame);
    for (const auto& [alpha, name] : {std::pair(false, "animation.webp"), std::pair(true, "animation.webp"),
                                      std::pair(false, "animation.png")}) {
        SCOPED_TRACE(std::string(name) + (alpha ? " with alpha" : ""));
        const QString path = writeFile(folder.filePath(name), animatedWebp(still, alpha));
        const Reading read = readAmid(path, 0x5C);
        EXPECT_EQ(harness::differingPixels(read.image, expected), 0);
        EXPECT_TRUE(read.told.isEmpty()) << read.told.join('\n').toStdString();
    }
}

// The toolkit names no format for a WebP's picture, which is of four bytes a pixel: one that finds no room
// is told as such, not as a file that cannot be read. An animation holds its canvas beside the picture.
TEST(LeftoverMemory, AWebpThatFindsNoRoomIsToldSo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren oneArena;
    const harness::FreedRoomComesBackInFreshChildren freedRoom;
    QByteArray animation = animatedWebp(written(harness::noisePicture(20, 10, 9), "webp", 100), false);
    // A canvas of 8000 x 6000 pixels, 192 MB.
    const qsizetype canvas = animation.indexOf("VP8X") + 12;
    animation.replace(canvas, 6, le24(7999) + le24(5999));
    const auto readWithin = [&](rlim_t room) {
        harness::capAddressSpace(room);
        QBuffer file(&animation);
        file.open(QIODevice::ReadOnly);
        QImageReader reader(&file);
        const char* ending = "refused";
        try {
            if (readWithinLimit(reader).size() == QSize(8000, 6000))
                ending = "read";
        } catch (const std::bad_alloc&) {
            ending = "out of memory";
        }
        std::fprintf(stderr, "%s\n", ending);
        std::fflush(stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(readWithin(rlim_t(600) << 20), testing::ExitedWithCode(0), "^read\n$");
    EXPECT_EXIT(readWithin(rlim_t(300) << 20), testing::ExitedWithCode(0), "^out of memory\n$");
}

// The toolkit leaves the pixels of a coded icon that its codes do not reach as memory held them, and takes
// codes from the element after: such an icon is refused. An icon that its codes fill opens, and so does one
// of four bytes a pixel, which is stored as it is. Elements that the toolkit takes for no icon, such as an
// ARGB icon, which it does not read, or one of a type that it does not know, are passed over on the way to
// the first icon; a mask whose data fits no icon of its own is read as a small icon, whose pixels must be
// there too.
TEST(LeftoverMemory, AnIcnsIconThatItsCodesDoNotFillIsRefused)
{
    const QTemporaryDir folder;
    const QByteArray coded = codedColour(0x10) + codedColour(0x20) + codedColour(0x30);
    const QByteArray mask = icnsElement("l8mk", QByteArray(32 * 32, '\xFF'));
    const QByteArray stored = QByteArray::fromHex("10203040").repeated(32 * 32);
    const QByteArray argb = icnsElement("ic05", "ARGB" + codedColour(0x7F) + coded);
    const QByteArray unknown = icnsElement("abcd", QByteArray(10, '\x21'));
    const QString tooShort = "The ICNS's icon data is too short for its size";
    const struct {
        const char* name;
        QByteArray bytes;
        bool opens;
    } files[]{
        {"coded", icnsFile(icnsElement("il32", coded)), true},
        {"after four noughts", icnsFile(icnsElement("il32", QByteArray(4, '\0') + coded)), true},
        {"after its mask", icnsFile(mask + icnsElement("il32", coded)), true},
        {"after its contents",
         icnsFile(icnsElement("TOC ", "l8mk" + be32(quint32(mask.size())) + "il32" + be32(8 + coded.size())) +
                  mask + icnsElement("il32", coded)),
         true},
        {"stored", icnsFile(icnsElement("il32", stored)), true},
        {"short", icnsFile(icnsElement("il32", coded.chopped(2))), false},
        {"short before its mask", icnsFile(icnsElement("il32", coded.chopped(2)) + mask), false},
        {"short after its contents",
         icnsFile(icnsElement("TOC ", "il32" + be32(8 + coded.size() - 2)) +
                  icnsElement("il32", coded.chopped(2))),
         false},
        // A run as it is of 128 bytes, of which the red takes 114: the rest are counts.
        {"run across colours",
         icnsFile(icnsElement("il32", coded.first(14) + char(127) + QByteArray(128, '\x20') +
                                          codedColour(0x20) + codedColour(0x30))),
         false},
        // Runs of one byte, two bytes each, which one byte less than four a pixel cannot be read as.
        {"one byte short of stored", icnsFile(icnsElement("il32", QByteArray(4 * 32 * 32 - 1, '\0'))), false},
        {"after an ARGB icon", icnsFile(argb + icnsElement("il32", coded)), true},
        {"after an unknown element", icnsFile(unknown + icnsElement("il32", coded)), true},
        {"short after an ARGB icon", icnsFile(argb + icnsElement("il32", coded.chopped(2))), false},
        {"short after an unknown element", icnsFile(unknown + icnsElement("il32", coded.chopped(2))), false},
        {"after a mask shorter than its icon",
         icnsFile(icnsElement("m8mk", QByteArray(100, '\xFF')) + icnsElement("il32", coded)), false},
        // A small icon of 16 x 12 pixels, whatever its element holds.
        {"small and short",
         icnsFile(icnsElement("icm8", QByteArray(100, '\x05')) +
                  icnsElement("info", QByteArray(200, '\x11'))),
         false},
    };
    // Under its own name, and under another's.
    for (const auto& file : files) {
        for (const char* suffix : {".icns", ".png"}) {
            SCOPED_TRACE(std::string(file.name) + suffix);
            const QString path = writeFile(folder.filePath(file.name + QString(suffix)), file.bytes);
            const Reading read = readAmid(path, 0x5C);
            if (file.opens) {
                EXPECT_EQ(read.image.size(), QSize(32, 32));
                if (read.image.size() == QSize(32, 32)) {
                    EXPECT_EQ(read.image.pixel(31, 31), qRgb(0x10, 0x20, 0x30));
                }
                EXPECT_TRUE(read.told.isEmpty());
            } else {
                EXPECT_TRUE(read.image.isNull());
                EXPECT_EQ(read.told.size(), 1);
                EXPECT_TRUE(read.told.value(0).contains(tooShort)) << read.told.value(0).toStdString();
            }
        }
    }
}

// The toolkit tells no size of an ICNS: its first icon is weighed at the size that it makes, whether the
// element's type and length give it or the PNG within it does, and one beyond the limit is refused as such.
TEST(LeftoverMemory, AnIcnsIconIsWeighedAtItsSize)
{
    const QTemporaryDir folder;
    const QByteArray png = written(harness::noisePicture(8, 4), "png", 100);
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
    } files[]{
        {"small", icnsFile(icnsElement("icm8", QByteArray(192, '\x05'))), {16, 12}},
        {"small with its mask",
         icnsFile(icnsElement("icm8", QByteArray(192, '\x05')) + icnsElement("icm#", QByteArray(48, '\xF0'))),
         {16, 12}},
        {"eight bits", icnsFile(icnsElement("icl8", QByteArray(64 * 64, '\x05'))), {64, 64}},
        {"png", icnsFile(icnsElement("ic07", png)), {8, 4}},
        {"png after an ARGB icon",
         icnsFile(icnsElement("ic04", "ARGB" + QByteArray(12, '\x01')) + icnsElement("ic07", png)),
         {8, 4}},
        {"huge png", icnsFile(icnsElement("ic10", oddfiles::pngClaiming(20000, 20000))), {0, 0}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const Reading read =
            readAmid(writeFile(folder.filePath(file.name + QString(".icns")), file.bytes), 0x5C);
        EXPECT_EQ(read.image.size(), file.size);
        if (!file.size.isEmpty()) {
            EXPECT_TRUE(read.told.isEmpty()) << read.told.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(read.told.size(), 1);
        EXPECT_TRUE(read.told[0].contains("The picture is too large: it has 20000 x 20000 pixels"))
            << read.told[0].toStdString();
    }
}

/// An X10 XBM of the picture's pixels, a value of 16 of them, the first in the lowest bit, with `values`
/// of them at most, and what `after` holds after them.
QByteArray x10Xbm(const QImage& picture, qsizetype values = -1, const QByteArray& after = "\n};\n")
{
    const QImage bits = picture.convertToFormat(QImage::Format_MonoLSB);
    QByteArray file = "#define x10_width " + QByteArray::number(bits.width()) + "\n#define x10_height " +
                      QByteArray::number(bits.height()) + "\nstatic short x10_bits[] = {";
    qsizetype count = 0;
    for (int y = 0; y < bits.height(); ++y) {
        const uchar* row = bits.constScanLine(y);
        for (int x = 0; x < bits.width() && count != values; x += 16, ++count) {
            const int high = x + 8 < bits.width() ? row[x / 8 + 1] : 0;
            file += (count % 8 ? ", "
                     : count   ? ",\n   "
                               : "\n   ") +
                    QByteArray("0x") + QByteArray::number(0x10000 | high << 8 | row[x / 8], 16).right(4);
        }
    }
    return file + after;
}

QStringList toldByPathAndDropped(const QString& path, const QByteArray& bytes, QImage* opened = nullptr,
                                 QImage* dropped = nullptr)
{
    const harness::DialogAnswerer user;
    const OvSourceImage byPath(path);
    const OvSourceImage asBytes(NamedImage(QImage::fromData(bytes), QUrl::fromLocalFile(path), bytes));
    if (opened)
        *opened = byPath.image();
    if (dropped)
        *dropped = asBytes.image();
    QStringList told;
    for (const harness::DialogAnswerer::Box& box : user.boxes())
        told << QString(box.text).replace(path, "FILE").replace(QFileInfo(path).fileName(), "FILE");
    return told;
}

// The values of an X10 XBM are of 16 bits, of which the toolkit reads the first two digits: such a file is
// read as the toolkit reads an XBM of the same pixels, by its path and dropped alike, and one that lacks
// values is told as one that lacks them.
TEST(LeftoverMemory, AnX10XbmIsReadAsTheXbmOfItsPixels)
{
    const QTemporaryDir folder;
    for (const QSize size : {QSize(40, 30), QSize(16, 4), QSize(8, 3), QSize(100, 70)}) {
        SCOPED_TRACE(size.width());
        const QImage noise = harness::noisePicture(size.width(), size.height(), 4);
        const QByteArray x11 = written(noise.convertToFormat(QImage::Format_Mono), "xbm");
        const QByteArray x10 = x10Xbm(noise);
        QImage expected;
        EXPECT_TRUE(
            toldByPathAndDropped(writeFile(folder.filePath("x11.xbm"), x11), x11, &expected).isEmpty());
        ASSERT_EQ(expected.size(), size);
        // Under its own name, and under another's.
        for (const char* name : {"x10.xbm", "x10.png"}) {
            QImage opened;
            QImage dropped;
            const QString path = writeFile(folder.filePath(name), x10);
            EXPECT_TRUE(toldByPathAndDropped(path, x10, &opened, &dropped).isEmpty());
            EXPECT_EQ(opened.format(), expected.format());
            EXPECT_EQ(harness::differingPixels(opened, expected), 0);
            EXPECT_EQ(harness::differingPixels(dropped, expected), 0);
        }
    }

    const QImage noise = harness::noisePicture(40, 30, 4);
    const qsizetype values = 3 * 30;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* told;
    } lacking[]{
        {"cut", x10Xbm(noise, values / 2, ", 0x"), "ends early"},
        {"without values", x10Xbm(noise, values / 2), "is damaged"},
    };
    for (const auto& file : lacking) {
        SCOPED_TRACE(file.name);
        const QString path = writeFile(folder.filePath(QString(file.name) + ".xbm"), file.bytes);
        QImage opened;
        QImage dropped;
        const QStringList told = toldByPathAndDropped(path, file.bytes, &opened, &dropped);
        ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
        EXPECT_EQ(told[0], told[1]);
        EXPECT_TRUE(told[0].contains(file.told)) << told[0].toStdString();
        // The rows that the values hold, and white after them.
        QImage expected = noise.convertToFormat(QImage::Format_Mono).convertToFormat(QImage::Format_ARGB32);
        QPainter(&expected).fillRect(0, 15, 40, 15, Qt::white);
        EXPECT_EQ(harness::differingPixels(opened, expected), 0);
        EXPECT_EQ(harness::differingPixels(dropped, expected), 0);
    }
}

} // namespace
