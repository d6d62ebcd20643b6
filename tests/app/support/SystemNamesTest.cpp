#include "support/SystemNames.h"

#include "app/harness/Files.h"
#include "support/DistributorConfig.h"
#include "support/ResourceFolder.h"
#include "support/SafeRead.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>

// A program that lies in a folder whose name is bytes that are no text reads the distributor's files and
// pictures beside it, and hands other programs the address of its help pages by the folder's own bytes.
TEST(SystemNames, AProgramInAFolderWhoseNameIsNoTextFindsItsResources)
{
    const QTemporaryDir root;
    const harness::NamesOfBytes names(root.path());
    const QString program = names.folder("prog\xe9") + "/bin";
    names.folder("prog\xe9/bin");
    names.folder("prog\xe9/Resources");
    names.file("prog\xe9/Resources/distributor.xml",
               R"(<distributor><homePage enabled="false"/></distributor>)");
    QByteArray png;
    QBuffer pngFile(&png);
    pngFile.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImage(3, 2, QImage::Format_RGB32).save(&pngFile, "png"));
    names.file("prog\xe9/Resources/distributor.png", png);

    const DistributorConfig config(resourceFolder(program));
    EXPECT_FALSE(config.isHomePageEnabled());
    ASSERT_FALSE(config.logoFile().isEmpty());
    EXPECT_EQ(QImage(config.logoFile()).size(), QSize(3, 2));
    EXPECT_EQ(systemAddress(resourceFolderPath(program) + "/Help").toEncoded().toStdString(),
              (QUrl::fromLocalFile(root.path()).toEncoded() + "/prog%E9/Resources/Help").toStdString());
    // A name that is text is the toolkit's own, as before.
    EXPECT_EQ(toolkitFolderName(root.path()), root.path());
    EXPECT_EQ(systemAddress(root.path() + "/a b#.png"), QUrl::fromLocalFile(root.path() + "/a b#.png"));
    EXPECT_EQ(names.entries(), (std::set<std::string>{"prog\xe9"}));
}

// The toolkit drops the mark of byte order that begins a text, but keeps it within a path: a name that begins
// with one is read as it stands in its path, and found.
TEST(SystemNames, ANameThatBeginsWithAByteOrderMarkIsFoundAsItsPathReads)
{
    const QTemporaryDir root;
    const harness::NamesOfBytes names(root.path());
    names.file("\xe9.png", "without the mark");
    for (const QByteArray name : {"\xef\xbb\xbf\xe9.png", "\xef\xbb\xbf\xe8 in a folder"}) {
        SCOPED_TRACE(name.toStdString());
        const bool inFolder = name.endsWith("folder");
        const QString path = inFolder ? names.folder(name) + "/photo.png" : names.file(name, "with the mark");
        if (inFolder)
            names.file(name + "/photo.png", "with the mark");
        const SystemName found = findSystemName(path);
        EXPECT_FALSE(found.isAmbiguous);
        EXPECT_EQ(found.bytes, names.path(inFolder ? name + "/photo.png" : name));
        CheckedFile file(path);
        ASSERT_EQ(openRegularFile(file), "");
        EXPECT_EQ(file.readAll(), "with the mark");
    }
    EXPECT_EQ(nameAsRead("\xef\xbb\xbf\xe9.png"),
              QString(QChar(0xfeff)) + QChar::ReplacementCharacter + ".png");
    // Otherwise it reads as the toolkit reads it, a sequence cut off at the end too.
    for (const QByteArray name : {"d\xe9", "caf\xc3\xa9", "a\xe2\x82"})
        EXPECT_EQ(nameAsRead(name), QFile::decodeName(name)) << name.toStdString();
}
