/*
 * Builds small JPEGs byte by byte and checks what the header reader makes of them: the Exif
 * fields, the sections kept, the text written to stderr and the way the picture is turned. The
 * exif() helper turns directories into a block, section() gives it a marker and length, jpeg()
 * puts the start and scan around it, and read() runs the result through readSections(). The last
 * two tests go through files on disk instead, comparing pixels and the matrix found for a path.
 */
#include "image/jpeg/JpegHeaders.h"
#include "app/files/OddFiles.h"
#include "app/harness/Files.h"
#include "image/Orientation.h"
#include "image/OvSourceImage.h"

#include <QBuffer>
#include <QDataStream>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace jpegmeta;

enum : quint16 { Ascii = 2, Short = 3, Long = 4, Rational = 5, Float = 11 };
enum : quint16 { Orientation = 0x0112, Subdirectory = 0x8769 };

// Twelve bytes once written. The value holds the datum itself where it fits in four bytes, and
// otherwise its distance from the byte-order mark.
struct Entry {
    quint16 tag;
    quint16 format;
    quint32 count;
    quint32 value;
};

struct Directory {
    std::vector<Entry> entries;
    // Distance of the directory that follows in the chain; 0 ends it.
    quint32 next = 0;
};

/// Directories are laid out at fixed distances, so that they can name each other.
constexpr quint32 at(int directory)
{
    // The first directory starts after the 8-byte header. One of n entries takes 2 + 12n + 4
    // bytes, so at most ten entries (126 bytes) fit before the next.
    return 8 + 128 * directory;
}

QByteArray section(uchar marker, const QByteArray& content)
{
    // The length counts its own two bytes but not the marker, and is written high byte first.
    const qsizetype length = content.size() + 2;
    return QByteArray("\xFF").append(char(marker)).append(char(length >> 8)).append(char(length)) + content;
}

/// The values lie where one more directory would.
QByteArray exif(const std::vector<Directory>& directories, const QByteArray& values = {}, bool intel = false)
{
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out.setByteOrder(intel ? QDataStream::LittleEndian : QDataStream::BigEndian);
    // Either mark is two equal bytes, so it reads the same in both byte orders; the 42 and the
    // first directory's distance depend on the order.
    out << quint16(intel ? 0x4949 : 0x4D4D) << quint16(42) << at(0);
    for (int index = 0; const Directory& directory : directories) {
        out << quint16(directory.entries.size());
        for (const auto& [tag, format, count, value] : directory.entries)
            out << tag << format << count << (format == Short && count == 1 && !intel ? value << 16 : value);
        out << directory.next;
        // Steps to the next directory, then pads up to its place. After the last one this leaves
        // the block ending at at(directories.size()), which is where the values begin.
        for (++index; block.size() < at(index);)
            out << quint8(0);
    }
    // The explicit 6 keeps the two zero bytes, at which a plain string would end.
    return section(0xE1, QByteArray("Exif\0\0", 6) + block + values);
}

QByteArray jpeg(const QByteArray& sections)
{
    return "\xFF\xD8" + sections + section(0xDA, "") + "scan";
}

// No headers means that the file was refused; complaints may come with or without them.
struct Outcome {
    std::optional<JpegHeaders> headers;
    QByteArray complaints;
};

Outcome read(QByteArray bytes, int mode = ReadMetadata)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    testing::internal::CaptureStderr();
    std::optional<JpegHeaders> headers = readSections(file, mode);
    return {headers, QByteArray::fromStdString(testing::internal::GetCapturedStderr())};
}

TEST(Exif, TheOrientationIsFoundAmongFaults)
{
    const Entry six{Orientation, Short, 1, 6};
    const Entry three{Orientation, Long, 1, 3};
    // A null complaint demands silence. The pointer 0xFFFFFFF8 is chosen for its sum: two
    // rationals take 16 bytes, and 0xFFFFFFF8 + 16 wraps to 8 in 32 bits, which would look like a
    // place inside the block. The directory that links to itself must end without a complaint,
    // while a chain of six is cut before the last, so its orientation stays 0.
    const struct {
        QByteArray section;
        int orientation;
        const char* complaint;
    } cases[] = {
        {exif({{{six}}}), 6, nullptr},
        {exif({{{six}}}, {}, true), 6, nullptr},
        {exif({{{}, at(1)}, {{three}}}), 3, nullptr},
        {exif({{{six}, at(1)}, {{three}}}), 6, nullptr},
        // A later block, such as an editor may leave, does not turn the picture again.
        {exif({{{six}}}) + exif({{{{Orientation, Short, 1, 1}}}}), 6, nullptr},
        {exif({{{}}}) + exif({{{three}}}), 3, nullptr},
        {exif({{{six, three, three}}}), 6, "More than two orientation tags!"},
        {exif({{{{Orientation, Short, 1, 9}}}}), 0, "Undefined rotation value 9"},
        {exif({{{{Orientation, Float, 1, 0x7F800000}}}}), 0, "Undefined rotation value 2147483647"},
        {exif({{{{1, 13, 1, 0}, six}}}), 6, "Illegal number format 13 for tag 0001"},
        {exif({{{{1, Short, 65537, 0}, six}}}), 6, "Illegal number of components 65537 for tag 0001"},
        {exif({{{{1, Rational, 2, 0xFFFFFFF8}, six}}}), 6, "Illegal value pointer for tag 0001"},
        {exif({{{{Subdirectory, Long, 1, 9999}, six}}}), 6, "Illegal exif or interop ofset directory link"},
        {exif({{{six}, 9999}}), 6, "Illegal subdirectory link"},
        {exif({{{six}, at(1) + 19}}), 6, nullptr},
        {exif({{{six}, at(1) - 1}}), 6, "Illegally sized directory"},
        {exif({{{{Subdirectory, Long, 1, at(0)}, six}, at(0)}}), 6, nullptr},
        {exif({{{}, at(1)}, {{}, at(2)}, {{}, at(3)}, {{}, at(4)}, {{}, at(5)}, {{six}}}), 0,
         "Maximum directory nesting exceeded (corrupt exif header)"},
        {section(0xE1, "Exif"), 0, "Incorrect Exif header"},
        {exif({{{six}}}).replace("MM", "XX"), 0, "Invalid Exif alignment marker."},
    };
    for (int index = 0; const auto& [bytes, orientation, complaint] : cases) {
        SCOPED_TRACE(index++);
        const Outcome outcome = read(jpeg(bytes));
        // Damage within Exif must cost only the metadata, never the whole file.
        ASSERT_TRUE(outcome.headers);
        EXPECT_EQ(outcome.headers->info.orientation, orientation);
        EXPECT_EQ(outcome.complaints, complaint ? "Nonfatal Error : " + QByteArray(complaint) + "\n" : "");
    }
}

QByteArray cameraBlock()
{
    // Three directories come first, so the values start where a fourth would. They are three
    // rationals (51/1, 30/1, 15/2) in 24 bytes, the make in 6, and eight shorts of which the last
    // is 3.
    const quint32 values = at(3);
    return exif({{{{0x010F, Ascii, 6, values + 24},
                   {0x920A, Short, 1, 12},
                   {0xA002, Long, 1, 3000},
                   {0xA20E, Short, 1, 500},
                   {0xA210, Short, 1, 4},
                   {0x9202, Short, 1, 4},
                   {0x8827, Short, 1, 2},
                   {0x8825, Long, 1, at(1)},
                   {0x927C, 7, 18, at(2)}}},
                 {{{1, Ascii, 2, quint32('N') << 24}, {2, Rational, 3, values}}},
                 {{{4, Short, 8, values + 30}}}},
                QByteArray::fromHex("00000033 00000001 0000001E 00000001 0000000F 00000002") +
                    QByteArray("Canon\0", 6) + QByteArray(15, 0) + '\3');
}

TEST(Exif, CameraFieldsAreRecordedAndDerived)
{
    // The expected numbers follow from the entries: 3000 / 500 gives a width of 6, 12 / 6 * 36
    // gives 72, an aperture value of 4 gives 2^(4/2) = 4, and 2 * 200 gives 400. The longitude has
    // no entries, hence the question marks.
    const Outcome outcome = read(jpeg(cameraBlock()));
    ASSERT_TRUE(outcome.headers);
    const JpegImageInfo& info = outcome.headers->info;
    EXPECT_EQ(outcome.complaints, "");
    EXPECT_EQ(info.cameraMake, "Canon");
    EXPECT_EQ(info.ccdWidth, 6);
    EXPECT_EQ(info.focalLength35mm, 72);
    EXPECT_EQ(info.fNumber, 4);
    EXPECT_EQ(info.isoEquivalent, 400);
    EXPECT_EQ(info.lightSource, 3);
    EXPECT_EQ(info.gpsLatitude, "N 51d 30m 7.5s");
    EXPECT_EQ(info.gpsLongitude, "? ?");
}

TEST(Exif, NoDamageInsideTheBlockFailsTheFile)
{
    // Drops the marker and length, so that section() writes a length that fits each shortened
    // content and only the inside is damaged.
    const QByteArray content = cameraBlock().mid(4);
    for (qsizetype index = 0; index < content.size(); ++index) {
        EXPECT_TRUE(read(jpeg(section(0xE1, content.first(index)))).headers);
        EXPECT_TRUE(read(jpeg(section(0xE1, QByteArray(content).replace(index, 1, "\xFF")))).headers);
    }
}

TEST(JpegSections, AreKeptOrDroppedByKind)
{
    // Five padding bytes are still accepted; the next test refuses six. The empty 0xC1 section is
    // too short to hold a size, and the 0xC2 after it gives the height before the width.
    const QByteArray bytes = jpeg(QByteArray(5, '\xFF') + section(0xE0, "JFIF") +
                                  section(0xFE, "a\r\nb\x01") + section(0xFE, "second") + section(0xC1, "") +
                                  section(0xC2, QByteArray::fromHex("08 0102 0304 03")));
    const std::optional<JpegHeaders> headers = read(bytes, ReadMetadata | ReadImage).headers;
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->info.comment, "a\nb?");
    EXPECT_EQ(QSize(headers->info.width, headers->info.height), QSize(0x304, 0x102));
    // Six sections and the scan data make seven pieces, of which two are dropped here. Mode 0
    // leaves out two more.
    EXPECT_EQ(headers->sections.size(), 5);
    EXPECT_EQ(headers->sections.last().data, "scan");
    EXPECT_EQ(read(bytes, 0).headers.value().sections.size(), 3);
}

TEST(JpegSections, ABrokenFileFailsWithItsReason)
{
    const std::pair<QByteArray, const char*> cases[] = {
        {"GIF89a", ""},
        {"\xFF\xD8", "Error : invalid marker\n"},
        {"\xFF\xD8" + section(0xFE, "text").chopped(1), "Error : Premature end of file?\n"},
        {jpeg(QByteArray(6, '\xFF')), "too many padding bytes\n"},
        {jpeg(section(0xD9, "")), "No image in jpeg!\n"},
    };
    for (const auto& [bytes, complaints] : cases) {
        const Outcome outcome = read(bytes);
        EXPECT_FALSE(outcome.headers);
        EXPECT_EQ(outcome.complaints, complaints);
    }
}

TEST(Orientation, EveryValueMovesThePixelsItsOwnWay)
{
    constexpr int w = 5;
    constexpr int h = 3;
    QBuffer plain;
    harness::noisePicture(w, h).save(&plain, "JPEG");
    // JPEG is lossy, so the pixels to compare with are the decoded ones, not the noise that was
    // saved.
    const QImage stored = QImage::fromData(plain.data());
    const QTemporaryDir folder;

    // Downwards, so that the file without an orientation follows one that has one.
    for (quint32 value = 9; value-- > 0;) {
        QByteArray bytes = plain.data();
        // Value 0 stands for a file without Exif. Otherwise the block goes in at byte 2, straight
        // after the start marker.
        if (value > 0)
            bytes.insert(2, exif({{{{Orientation, Short, 1, value}}}}));
        const QImage upright = OvSourceImage(harness::writeFile(folder.filePath("photo.jpg"), bytes)).image();
        ASSERT_EQ(upright.size(), value < 5 ? QSize(w, h) : QSize(h, w));

        for (int index = 0; index < w * h; ++index) {
            const int x = index % w;
            const int y = index / w;
            const int right = w - 1 - x;
            const int below = h - 1 - y;
            // Indexed by orientation: where the stored pixel (x, y) must land. With 6, the top
            // left (0, 0) goes to (below, x) = (2, 0), the top right of a picture now 3 wide,
            // which is a quarter turn clockwise.
            const QPoint target[] = {{x, y}, {x, y},     {right, y},     {right, below}, {x, below},
                                     {y, x}, {below, x}, {below, right}, {y, right}};
            EXPECT_EQ(upright.pixel(target[value]), stored.pixel(x, y)) << "orientation " << value;
        }
    }
}

TEST(Orientation, AFileNamedIsReadOnlyWhenItIsARegularFileAndAsItWasChecked)
{
    const QTemporaryDir folder;
    const auto turned = [&](const char* name, quint32 orientation) {
        // These files hold headers and no decodable picture, which is enough for finding an
        // orientation.
        return harness::writeFile(folder.filePath(name),
                                  jpeg(exif({{{{Orientation, Short, 1, orientation}}}})));
    };
    const QString photo = turned("photo.jpg", 6);
    {
        const harness::SwapAfterChecking swap(turned("other.jpg", 3), photo);
        // A quarter turn belongs to orientation 6, the file that was checked; the 3 of the file
        // put in its place would give a half turn.
        EXPECT_EQ(orientationMatrix(photo), QTransform().rotate(90));
        // Shows that the swap did take place, without which the line before would prove nothing.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("other.jpg"))) << "not swapped";
    }
    const QString pipe = folder.filePath("pipe");
    // Opening a pipe to read normally blocks until somebody writes, so a reader that did not look
    // at the kind of file first would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(oddfiles::waitsForAWriter(pipe, [&] { EXPECT_TRUE(orientationMatrix(pipe).isIdentity()); }));
    testing::internal::GetCapturedStderr();
}

} // namespace
