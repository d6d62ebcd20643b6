#include "support/SafeRead.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SafeRead", text);
}

QString whyNotOpened(int error)
{
    switch (error) {
    case ENOENT:
        return tr("The file does not exist.");
    case EACCES:
    case EPERM:
        return tr("Permission to read it was denied.");
    default:
        return qt_error_string(error);
    }
}

QString whyNotRegular(mode_t mode)
{
    return S_ISDIR(mode)
               ? tr("It is a folder, not a file.")
               : tr("It is not a regular file but a pipe, a device or a socket, which is never opened.");
}

} // namespace

QString openRegularFile(QFile& file)
{
    const QByteArray name = QFile::encodeName(file.fileName());
    struct stat status {};
    // Asked before opening, since opening a device may already do something.
    if (::stat(name.constData(), &status) != 0)
        return whyNotOpened(errno);
    if (!S_ISREG(status.st_mode))
        return whyNotRegular(status.st_mode);
    // Tried without waiting first, which also finds what may not be read.
    const int handle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return whyNotOpened(errno);
    const bool regular = ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
    ::close(handle);
    if (!regular)
        return whyNotRegular(status.st_mode);

    // By its name, which the file keeps. What is opened must still be what was looked at.
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0 || opened.st_dev != status.st_dev ||
        opened.st_ino != status.st_ino) {
        file.close();
        return whyNotRegular(opened.st_mode);
    }
    return {};
}
