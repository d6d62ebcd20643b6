#include "support/SafeWrite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

namespace {

/// The new file would take the place of the old one's name, and a device or a pipe is no place for it.
QString whyNoPlaceForFile(const QString& path)
{
    const QFileInfo target(path);
    if (!target.exists() || target.isFile() || target.isDir())
        return {};
    return QCoreApplication::translate("SafeWrite",
                                       "It is not a regular file but a pipe, a device or a socket, which is "
                                       "never replaced.");
}

} // namespace

WriteResult writeFileSafely(const QString& path, const std::function<bool(QFileDevice&)>& write)
{
    if (const QString refusal = whyNoPlaceForFile(path); !refusal.isEmpty())
        return {WriteResult::NotOpened, QFileDevice::OpenError, refusal};
    QSaveFile file(path);
    // Unbuffered, so that a full disk fails the very write that meets it. A buffer is flushed by seek(),
    // size() and commit(), which forget the failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {WriteResult::NotOpened, file.error(), file.errorString()};

    const bool written = write(file) && file.commit();
    // A write that is cut short says nothing of why; one more byte, into a file that is thrown away, asks.
    if (!written && file.error() == QFileDevice::NoError && file.isOpen())
        file.write("", 1);
    const QString reason = file.error() == QFileDevice::NoError ? QString() : file.errorString();
    return {written ? WriteResult::Written : WriteResult::NotWritten, file.error(), reason};
}

QString whyFileCannotBeWritten(const QString& path)
{
    if (const QString refusal = whyNoPlaceForFile(path); !refusal.isEmpty())
        return refusal;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.cancelWriting();
    return {};
}
