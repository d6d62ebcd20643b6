#include "support/SafeWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

/// `path` in the folder where the system finds it, which is not always where its text says: the system
/// follows each link before it takes the ".." after it, and "gone/../out.png" is no path at all without a
/// folder "gone". The toolkit would tidy either away, and check one folder and write to another. Empty, with
/// the system's reason in `why`, when the folder cannot be found. A link that is the file itself stays, to
/// be followed to the file that it leads to.
QString inFolderAsFound(const QString& path, QString& why)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QString folder = slash < 0 ? QString(".") : slash == 0 ? QString("/") : path.left(slash);
    const std::unique_ptr<char, decltype(&std::free)> found(
        ::realpath(QFile::encodeName(folder).constData(), nullptr), &std::free);
    if (!found) {
        why = qt_error_string(errno);
        return {};
    }
    const QString resolved = QFile::decodeName(found.get());
    return resolved + (resolved.endsWith('/') ? "" : "/") + path.mid(slash + 1);
}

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

WriteResult writeFileSafely(const QString& givenPath, const std::function<bool(QFileDevice&)>& write)
{
    QString refusal;
    const QString path = inFolderAsFound(givenPath, refusal);
    if (path.isEmpty() || !(refusal = whyNoPlaceForFile(path)).isEmpty())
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

QString whyFileCannotBeWritten(const QString& givenPath)
{
    QString refusal;
    const QString path = inFolderAsFound(givenPath, refusal);
    if (path.isEmpty() || !(refusal = whyNoPlaceForFile(path)).isEmpty())
        return refusal;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.cancelWriting();
    return {};
}
