#include "image/FileKinds.h"
#include "UnreadFiles.h"
#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "image/OvSourceImage.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using harness::writeFile;

QByteArray pngOf(const QImage& picture)
{
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    picture.save(&file, "png");
    return bytes;
}

const QString unreadable = "Sorry - could not open file %1\n\nIt is not a picture that can be read, or it is "
                           "damaged.";

/// The one box that opening the file shows; empty where it opens without one.
QString boxOf(const QString& path, bool opens)
{
    const harness::DialogAnswerer user;
    EXPECT_EQ(OvSourceImage(path).isValid(), opens) << qPrintable(path);
    EXPECT_LE(user.boxes().size(), 1) << qPrintable(path);
    return user.boxes().isEmpty() ? QString() : user.boxes()[0].text;
}

} // namespace

// By the bytes, whatever the name: a TGA called a PNG is named a TGA.
TEST(FileKinds, ASoundFileThatIsNotReadIsNamedForWhatItIs)
{
    const QTemporaryDir folder;
    for (const auto& [name, bytes, kind] : unreadfiles::namedFiles(pngOf(harness::noisePicture(4, 2)))) {
        const QString path = writeFile(folder.filePath(name), bytes);
        const QString text = boxOf(path, false);
        // Before any other reason, which stays.
        const QString named = unreadable.arg(path) + " (" + kind;
        EXPECT_TRUE(text.startsWith(named + ")") || text.startsWith(named + "; ")) << qPrintable(text);
        EXPECT_FALSE(text.contains("ends early")) << qPrintable(text);
    }
    // The kinds beside them are read, so that the files are sound.
    for (const auto& [name, bytes] : unreadfiles::readFiles())
        EXPECT_EQ(boxOf(writeFile(folder.filePath(name), bytes), true), QString()) << name;
}

// A damaged file of a kind that is read is not named for a layout, nor a file that only resembles a kind.
TEST(FileKinds, WhatTheBytesDoNotShowIsNotClaimed)
{
    const QTemporaryDir folder;
    const QByteArray older = unreadfiles::tga(2, 24, false);
    const QByteArray runs = unreadfiles::tga(10, 24, false);
    const std::pair<const char*, QByteArray> files[] = {
        {"cut.tga", older.first(older.size() - 5)},
        {"cut-runs.tga", runs.first(runs.size() - 5)},
        {"noise.tga", QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x00\x7F\x80\xFE", 13).repeated(9)},
        {"xbm.jpg", "#define a_width 4\n#define a_height 2\n"},
        // Whose value the toolkit refuses, after a comment that it passes over.
        {"commented.xbm", "/* drawn by hand */\n#define a_width 8\n#define a_height 2\n{0x1, 0x02};"},
        {"damaged.bmp", unreadfiles::bmp(40, 24, 0).replace(28, 2, unreadfiles::le16(7))},
        {"eight.jpg", unreadfiles::jpeg(0xC0, 8).first(40)},
        // Cut within their headers, which are letters.
        {"cut.gif", "GIF89a"},
        {"cut.webp", "RIFF"},
        {"cut.pgm", "P5\n4 2\n"},
    };
    for (const auto& [name, bytes] : files) {
        const QString path = writeFile(folder.filePath(name), bytes);
        const QString text = boxOf(path, false);
        EXPECT_TRUE(text.startsWith(unreadable.arg(path))) << qPrintable(text);
        EXPECT_FALSE(text.contains("It is a") || text.contains("It holds")) << qPrintable(text);
    }
}

// A file within another device starts where the device stands, which it is left at.
TEST(FileKinds, AFileIsReadFromTheDevicesPositionAndLeftThere)
{
    for (const auto& [name, bytes, kind] : unreadfiles::namedFiles(pngOf(harness::noisePicture(4, 2)))) {
        QBuffer file;
        file.setData("lead" + bytes);
        file.open(QIODevice::ReadOnly);
        ASSERT_TRUE(file.seek(4));
        EXPECT_EQ(unreadKind(file), kind) << name;
        EXPECT_EQ(file.pos(), 4) << name;
    }
}
