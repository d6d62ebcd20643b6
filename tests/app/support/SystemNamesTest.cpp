#include "support/SystemNames.h"

#include "app/harness/Files.h"
#include "support/DistributorConfig.h"
#include "support/ResourceFolder.h"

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
