#include "support/SettingsFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The folder that the program keeps open for the run, through which its settings are reached.
int heldFolder = -1;

/// Where the toolkit looks for the settings, in the system's bytes; empty where it has no folder to look in.
QByteArray settingsFolder()
{
    const QByteArray named = qgetenv("XDG_CONFIG_HOME");
    if (named.startsWith('/'))
        return named;
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QByteArray() : home + "/.config";
}

int openFolder(const QByteArray& folder)
{
    const int descriptor = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0 || errno != ENOENT)
        return descriptor;
    // The toolkit makes the folder when it first writes a setting, and so does this.
    if (::mkdir(folder.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return -1;
    return ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

QString keepSettingsInTheirFolder()
{
    const QByteArray folder = settingsFolder();
    if (folder.isEmpty() || QFile::encodeName(QFile::decodeName(folder)) == folder)
        return {};
    const int descriptor = openFolder(folder);
    const int error = errno;
    // The name of the open folder, which is text, leads the toolkit to it.
    const QString through = QString("/proc/self/fd/%1").arg(descriptor);
    if (descriptor < 0 || ::access(QFile::encodeName(through).constData(), X_OK) != 0) {
        const QString why = qt_error_string(descriptor < 0 ? error : errno);
        if (descriptor >= 0)
            ::close(descriptor);
        return QCoreApplication::translate("SettingsFolder",
                                           "The settings are not kept in %1, whose name holds bytes that are "
                                           "not text: %2")
            .arg(QFile::decodeName(folder), why);
    }
    if (heldFolder >= 0)
        ::close(heldFolder);
    heldFolder = descriptor;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, through);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, through);
    return {};
}
