#include "support/AppLogStream.h"

#include "support/ProductStrings.h"
#include "support/TemporaryFolder.h"

#include <QDateTime>

#include <cstdio>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Anybody can write to the temporary directory, so a folder that is already there may be a trap.
bool securePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path, S_IRWXU);
    struct stat status {};
    return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           ::chmod(path, S_IRWXU) == 0;
}

void removeLogsOlderThan(const QDir& folder, const QDateTime& limit)
{
    for (const QFileInfo& log : folder.entryInfoList({"*.log"}, QDir::Files | QDir::NoSymLinks)) {
        if (log.lastModified() < limit)
            QFile::remove(log.filePath());
    }
}

} // namespace

AppLogStream::AppLogStream(const QString& folder)
{
    if (folder.isEmpty() || !securePrivateFolder(folder))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    removeLogsOlderThan(folder, now.addDays(-DaysKept));
    file_.setFileName(QDir(folder).filePath(now.toString("yyyy-MM-dd_hh-mm-ss.zzz") + ".log"));
    file_.open(QIODevice::Append | QIODevice::Unbuffered);
}

QString AppLogStream::folder()
{
    const QString temporary = temporaryFolder();
    return temporary.isEmpty() ? QString()
                               : QDir(temporary).filePath(
                                     QString("%1-%2").arg(ProductStrings::settingsName).arg(::geteuid()));
}

AppLogStream& AppLogStream::instance()
{
    // Never destroyed: the toolkit may still warn while static objects go away.
    static auto* const log = [] {
        const QString where = folder();
        if (where.isEmpty())
            std::fprintf(stderr, "No log is kept: %s.\n", qUtf8Printable(temporaryFolderRefusal()));
        return new AppLogStream(where);
    }();
    return *log;
}

void AppLogStream::messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
try {
    if (type == QtDebugMsg)
        return;
    instance().writeLine(message);
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
} catch (const std::bad_alloc&) {
    // The line is lost. Whoever warned is in the toolkit, which does not survive what is thrown through it:
    // where it could not start a thread, its pool would wait for good for the thread.
}

void AppLogStream::writeLine(const QString& text)
{
    const std::lock_guard lock(mutex_);
    if (file_.isOpen())
        file_.write((QTime::currentTime().toString("hh:mm:ss.zzz ") + text + '\n').toUtf8());
}
