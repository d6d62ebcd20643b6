#include "support/SettingsFolder.h"

#include "app/harness/Files.h"
#include "app/harness/Processes.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

/// The folders that name where the settings are, and where the toolkit keeps them, as they were, once it
/// goes.
class KeptSettingsFolder {
public:
    ~KeptSettingsFolder()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_);
    }

    harness::EnvironmentVariable home{"HOME"};
    harness::EnvironmentVariable configHome{"XDG_CONFIG_HOME"};

private:
    QString folder_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
};

constexpr char settingsFile[] = "/Haldor/Orvale3.conf";

} // namespace

// A settings folder whose name is bytes that are no text, whether XDG_CONFIG_HOME names it or it is HOME's,
// keeps the settings that the user had and takes those that change; no other folder is made beside it. One
// that cannot be made says why.
TEST(SettingsFolder, AFolderWhoseNameIsNoTextKeepsTheSettings)
{
    const QTemporaryDir root;
    const harness::NamesOfBytes names(root.path());
    names.folder("c\xe9");
    names.folder("c\xe9/Haldor");
    names.file(QByteArray("c\xe9") + settingsFile, "[General]\nAcceptedAgreementVersion=1\n");
    names.folder("h\xe9");
    {
        const KeptSettingsFolder kept;
        kept.configHome.set(names.path("c\xe9").toStdString());
        EXPECT_EQ(keepSettingsInTheirFolder(), "");
        EXPECT_EQ(QSettings().value("AcceptedAgreementVersion").toInt(), 1);
        QSettings().setValue("Changed", 2);
        QSettings().sync();
        EXPECT_TRUE(names.contentsOf(QByteArray("c\xe9") + settingsFile).contains("Changed=2"));

        kept.configHome.unset();
        kept.home.set(names.path("h\xe9").toStdString());
        EXPECT_EQ(keepSettingsInTheirFolder(), "");
        QSettings().setValue("AtHome", 3);
        QSettings().sync();
        EXPECT_TRUE(names.contentsOf(QByteArray("h\xe9/.config") + settingsFile).contains("AtHome=3"));
        EXPECT_FALSE(QSettings().contains("Changed"));

        kept.configHome.set(names.path("gone\xe9/config").toStdString());
        EXPECT_EQ(keepSettingsInTheirFolder(), "The settings are not kept in " + root.path() +
                                                   "/gone\uFFFD/config, whose name holds bytes "
                                                   "that are not text: No such file or directory");
    }
    EXPECT_EQ(names.entries(), (std::set<std::string>{"c\xe9", "h\xe9"}));
    // Text names are the toolkit's to find, as before.
    const KeptSettingsFolder kept;
    kept.configHome.set(QFile::encodeName(root.path() + "/text").toStdString());
    const QString before = QSettings().fileName();
    EXPECT_EQ(keepSettingsInTheirFolder(), "");
    EXPECT_EQ(QSettings().fileName(), before);
}
