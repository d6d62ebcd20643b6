// Pictures within our own limit whose format's reader takes fewer pixels, or shorter sides.

#include "BoundedFiles.h"
#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "image/ImageLimits.h"
#include "image/OvSourceImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using boundedfiles::blackPng;
using boundedfiles::blackTga;
using boundedfiles::gifOnScreen;
using boundedfiles::greyJpeg;
using boundedfiles::greyRow;
using boundedfiles::xbmRow;
using boundedfiles::xpmRow;

struct Bounded {
    const char* name;
    QByteArray bytes;
    QSize size;
    /// How the user sees the bound, in the words that say it is too large.
    const char* bound;
};

std::vector<Bounded> beyondTheirReaders()
{
    return {
        {"screen.gif", gifOnScreen(16384, 16384), {16384, 16384}, "268,435,455"},
        {"wide.gif", gifOnScreen(32768, 8192), {32768, 8192}, "268,435,455"},
        {"wide.png", blackPng(1'000'001, 1), {1'000'001, 1}, "1,000,000"},
        {"high.png", blackPng(1, 1'000'001), {1, 1'000'001}, "1,000,000"},
        {"wide.jpg", greyJpeg(65501), {65501, 8}, "65,500"},
        {"widest.jpg", greyJpeg(65535), {65535, 8}, "65,500"},
        {"square.tga", blackTga(8193, 8192), {8193, 8192}, "67,108,864"},
        {"wide.pgm", greyRow(32768), {32768, 1}, "32,767"},
        {"wide.pbm", "P4\n40000 1\n" + QByteArray(5000, '\0'), {40000, 1}, "32,767"},
        {"wide.ppm", "P6\n32768 1\n255\n" + QByteArray(3 * 32768, '\0'), {32768, 1}, "32,767"},
        {"plain.pbm", "P1\n32768 1\n" + QByteArray(32768, '0'), {32768, 1}, "32,767"},
        {"wide.xbm", xbmRow(32768), {32768, 1}, "32,767"},
        {"wide.xpm", xpmRow(32768), {32768, 1}, "32,767"},
    };
}

void expectTooLarge(const QString& text, const Bounded& file, const std::string& door)
{
    const QString size = QString("it has %1 x %2 pixels").arg(file.size.width()).arg(file.size.height());
    EXPECT_TRUE(text.contains("The picture is too large: " + size))
        << file.name << " " << door << ": " << qPrintable(text);
    EXPECT_TRUE(text.contains(file.bound)) << file.name << " " << door << ": " << qPrintable(text);
}

} // namespace

// Where our own limit would let the picture through, the reader then refuses it without a word; by every
// door, the user is told that it is too large, and by how much it may be.
TEST(ReaderBounds, APictureBeyondItsReadersBoundIsToldAsTooLargeByEveryDoor)
{
    const QTemporaryDir folder;
    for (const Bounded& file : beyondTheirReaders()) {
        const QString path = harness::writeFile(folder.filePath(file.name), file.bytes);
        {
            const harness::DialogAnswerer user;
            const OvSourceImage opened(path);
            EXPECT_FALSE(opened.isValid()) << file.name;
            ASSERT_EQ(user.boxes().size(), 1) << file.name;
            expectTooLarge(user.boxes()[0].text, file, "opened");
        }
        // Dropped or pasted as a file, and downloaded, by the contents or by the type that the server names.
        QByteArray bytes = file.bytes;
        QBuffer body(&bytes);
        body.open(QIODevice::ReadOnly);
        for (const QByteArray& named : {QByteArray(), formatByContents(body)}) {
            ReadingFaults faults;
            EXPECT_FALSE(OvSourceImage::readReceivedFile(body, named, file.name, faults)) << file.name;
            expectTooLarge(refusalText(faults), file, "received as " + named.toStdString());
        }
    }
}

// At the bound, the reader decodes the picture, and so it opens.
TEST(ReaderBounds, APictureAtItsReadersBoundOpens)
{
    const QTemporaryDir folder;
    const Bounded files[] = {
        {"screen.gif", gifOnScreen(16383, 16384), {16383, 16384}, ""},
        {"wide.png", blackPng(1'000'000, 1), {1'000'000, 1}, ""},
        {"wide.jpg", greyJpeg(65500), {65500, 8}, ""},
        {"square.tga", blackTga(8192, 8192), {8192, 8192}, ""},
        {"wide.pgm", greyRow(32767), {32767, 1}, ""},
        {"wide.xbm", xbmRow(32767), {32767, 1}, ""},
        {"wide.xpm", xpmRow(32767), {32767, 1}, ""},
    };
    for (const Bounded& file : files) {
        const harness::DialogAnswerer user;
        const OvSourceImage opened(harness::writeFile(folder.filePath(file.name), file.bytes));
        EXPECT_TRUE(opened.isValid()) << file.name;
        EXPECT_EQ(opened.size(), file.size) << file.name;
        EXPECT_TRUE(user.boxes().isEmpty()) << file.name;
    }
}
