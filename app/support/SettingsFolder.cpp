#include "support/SettingsFolder.h"

#include "support/SystemNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <cerrno>
#include <sys/stat.h>

namespace {

/// Where the toolkit looks for the settings, in the system's bytes; empty where it has no folder to look in.
QByteArray settingsFolder()
{
    const QByteArray named = qgetenv("XDG_CONFIG_HOME");
    if (named.startsWith('/'))
        return named;
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QByteArray() : home + "/.config";
}

} // namespace

QString keepSettingsInTheirFolder()
{
    const QByteArray folder = settingsFolder();
    if (folder.isEmpty() || QFile::encodeName(QFile::decodeName(folder)) == folder)
        return {};
    // The toolkit makes the folder when it first writes a setting, and so does this.
    errno = 0;
    if (::mkdir(folder.constData(), S_IRWXU) != 0 && errno == EEXIST)
        errno = 0;
    const int made = errno;
    // The name of the open folder, which is text, leads the toolkit to it.
    const QString through = made == 0 ? toolkitNameOfFolder(folder) : QString();
    if (through.isEmpty()) {
        return QCoreApplication::translate("SettingsFolder",
                                           "The settings are not kept in %1, whose name holds bytes that are "
                                           "not text: %2")
            .arg(QFile::decodeName(folder), qt_error_string(made != 0 ? made : errno));
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, through);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, through);
    return {};
}
