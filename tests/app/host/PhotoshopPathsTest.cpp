/*
 * Feeds parsePhotoshopPaths preference data in both shapes it takes, text fields parted by zero
 * bytes and binary records that name files on a volume, and compares the folder it finds.
 * OneVolume resolves the records without any disk. A default PhotoshopPath is the answer expected
 * wherever the data tells nothing. The last test goes through real files, since there the opening
 * or the reading could hang.
 */
#include "host/PhotoshopPaths.h"

#include "app/files/OddFiles.h"
#include "app/harness/Files.h"

#include <QDataStream>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

/// Has volume -100, whose directory 7 holds the items "Photoshop" and "Extras".
class OneVolume : public FileReferences {
    bool isMountedVolume(qint16 volume) const override { return volume == -100; }
    std::optional<QString> pathOf(const FileSpec& file) const override
    {
        // Any other name, such as the "Gone" of the tests, resolves to nothing, as an item that is
        // not on the volume.
        if (file.volume == -100 && file.parentDirectory == 7 &&
            (file.name == "Photoshop" || file.name == "Extras"))
            return "/Volume/" + file.name;
        return std::nullopt;
    }
};

// Builds two records of 70 bytes each: two for the volume, four for the directory, one for the
// name's length and 63 for the name. The filler after the name is 'x' rather than zero, so a
// reader that ignores the length gets a name that OneVolume does not know.
QByteArray records(QDataStream::ByteOrder order, const QByteArray& application, const QByteArray& plugins)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(order);
    for (const QByteArray& name : {application, plugins}) {
        stream << qint16(-100) << qint32(7) << quint8(name.size());
        stream.writeRawData(name.leftJustified(63, 'x'), 63);
    }
    return bytes;
}

} // namespace

TEST(PhotoshopPaths, TextForm)
{
    const struct {
        QString version;
        QByteArray contents; ///< with "|" for a zero byte
        PhotoshopPath found;
    } cases[] = {
        {"CS5", "/A|/A/plug-INS/|rest", {PhotoshopPath::PluginsFolder, "/A/plug-INS"}},
        {"CC 2015.5", "|/\xE9/Plug-ins", {PhotoshopPath::PluginsFolder, "/é/Plug-ins"}},
        {"CC", "/Adobe Photoshop CC/|/Extras|", {PhotoshopPath::ApplicationFolder, "/Adobe Photoshop CC"}},
        {"CS6", "/Adobe Photoshop CS6", {PhotoshopPath::ApplicationFolder, "/Adobe Photoshop CS6"}},
        {"CS6", "/adobe photoshop cs6|/Extras|", {}},
        {"CS6", "", {}},
        {"CS4", "/A|/A/Plug-ins|", {}},
    };
    for (auto [version, contents, found] : cases) {
        // Traced before the bars become zero bytes, the first of which would end the text shown.
        SCOPED_TRACE(contents.constData());
        EXPECT_EQ(parsePhotoshopPaths("/Adobe Photoshop " + version + " Paths", contents.replace('|', '\0')),
                  found);
    }
}

TEST(PhotoshopPaths, RecordFormInEitherByteOrder)
{
    const OneVolume volume;
    for (const QString file : {"/Adobe Photoshop CS4 Paths", "/Adobe Photoshop CS5 Paths"}) {
        for (const auto order : {QDataStream::LittleEndian, QDataStream::BigEndian}) {
            const QByteArray both = records(order, "Photoshop", "Extras");
            EXPECT_EQ(parsePhotoshopPaths(file, both, volume),
                      (PhotoshopPath{PhotoshopPath::PluginsFolder, "/Volume/Extras"}));
            EXPECT_EQ(parsePhotoshopPaths(file, records(order, "Photoshop", "Gone"), volume),
                      (PhotoshopPath{PhotoshopPath::ApplicationFolder, "/Volume/Photoshop"}));
            EXPECT_EQ(parsePhotoshopPaths(file, records(order, "Gone", "Gone"), volume), PhotoshopPath());
            // 139 of the 140 bytes: a second record that lacks a byte makes the whole file tell
            // nothing, although the first is complete.
            EXPECT_EQ(parsePhotoshopPaths(file, both.chopped(1), volume), PhotoshopPath());
            EXPECT_EQ(parsePhotoshopPaths(file, both), PhotoshopPath());
        }
    }
}

TEST(PhotoshopPaths, APreferenceFileThatIsNoRegularFileTellsNothingAtOnce)
{
    const QTemporaryDir folder;
    const QString pipe = folder.filePath("Adobe Photoshop CS6 Paths");
    // Opening a pipe for reading blocks until something opens it for writing, and /dev/zero below
    // has no end to read up to.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = folder.filePath("Adobe Photoshop CC Paths");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    for (const QString& file : {pipe, zero})
        EXPECT_FALSE(
            oddfiles::waitsForAWriter(pipe, [&] { EXPECT_EQ(parsePhotoshopPaths(file), PhotoshopPath()); }));

    const QString text =
        harness::writeFile(folder.filePath("Adobe Photoshop CS5 Paths"), QByteArray("/A\0/A/Plug-ins\0", 16));
    EXPECT_EQ(parsePhotoshopPaths(text), (PhotoshopPath{PhotoshopPath::PluginsFolder, "/A/Plug-ins"}));
}
