#include "support/SafeRead.h"

#include "support/SystemNames.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void(const QString&)> afterChecking;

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

/// Of a name that the system could not follow: a link that leads nowhere is there all the same, and is named
/// as what it is, with the place that it leads to.
QString whyNotOpened(const QByteArray& name, int error)
{
    struct stat link {};
    if (error != ENOENT || ::lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return whyNotOpened(error);
    // Room for one byte more than any target: another may have put a link with a longer one in its place
    // since, and a target that fills the room may have been cut.
    QByteArray target(qsizetype(std::max<off_t>(link.st_size, PATH_MAX)) + 1, '\0');
    const ssize_t length = ::readlink(name.constData(), target.data(), std::size_t(target.size()));
    if (length <= 0 || length >= target.size())
        return whyNotOpened(error);
    target.truncate(length);
    return tr("It is a link to %1, which leads to no file.").arg(QFile::decodeName(target));
}

QString whyNotRegular(mode_t mode)
{
    return S_ISDIR(mode)
               ? tr("It is a folder, not a file.")
               : tr("It is not a regular file but a pipe, a device or a socket, which is never opened.");
}

} // namespace

bool CheckedFile::open(OpenMode)
{
    setErrorString(
        QCoreApplication::translate("SafeRead", "A checked file is never opened again by its name."));
    return false;
}

QString openRegularFile(CheckedFile& file)
{
    const SystemName name = findSystemName(file.fileName());
    if (name.isAmbiguous)
        return ambiguousNameReason();
    struct stat status {};
    // Asked before opening, since opening a device may already do something.
    if (::stat(name.bytes.constData(), &status) != 0)
        return whyNotOpened(name.bytes, errno);
    if (!S_ISREG(status.st_mode))
        return whyNotRegular(status.st_mode);
    // Without waiting, should a pipe have taken the name since.
    const int descriptor = ::open(name.bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return whyNotOpened(name.bytes, errno);
    return adoptRegularFile(file, descriptor);
}

QString adoptRegularFile(CheckedFile& file, int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return whyNotOpened(error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return whyNotRegular(status.st_mode);
    }
    if (afterChecking)
        afterChecking(file.fileName());
    // Only what was looked at is read from now on: the name is not opened again.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.QFile::open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        ::close(descriptor);
        return file.error() != QFileDevice::NoError ? file.errorString() : whyNotOpened(error);
    }
    return {};
}

void setAfterCheckingStep(std::function<void(const QString&)> step)
{
    afterChecking = std::move(step);
}
