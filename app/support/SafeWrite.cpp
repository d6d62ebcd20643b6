#include "support/SafeWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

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

/// The toolkit's temporary file takes the new file's name and seven bytes more: a dot and six characters.
/// It is made beside a file that is replaced, and beside a new one in a folder that cannot hold a file
/// without a name.
constexpr qsizetype TemporarySuffixBytes = 7;

/// Whether the system makes a file without a name in `folder`, to give it one when it is whole.
bool makesUnnamedFiles(const QByteArray& folder)
{
    const int descriptor = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

/// Why the system would not make the names that the write makes for `path`, which is in the folder as found:
/// the file's own, and the temporary one beside it. Both are held against the folder's own file system,
/// which may take fewer bytes a name than most.
QString whyNamesCannotBeMade(const QString& path)
{
    const QFileInfo target(path);
    // A link that is the file itself is followed, and the temporary file goes beside the file that it finds.
    const QByteArray name = QFile::encodeName(target.exists() ? target.canonicalFilePath() : path);
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : name.left(slash);
    const qsizetype extra = target.exists() || !makesUnnamedFiles(folder) ? TemporarySuffixBytes : 0;
    const long longestName = ::pathconf(folder.constData(), _PC_NAME_MAX);
    const long longestPath = ::pathconf(folder.constData(), _PC_PATH_MAX);
    const bool nameFits = longestName <= 0 || name.size() - slash - 1 + extra <= longestName;
    // The limit counts the path's terminating zero.
    const bool pathFits = longestPath <= 0 || name.size() + extra < longestPath;
    return nameFits && pathFits ? QString() : qt_error_string(ENAMETOOLONG);
}

/// What stops the write before it begins a file for `givenPath`; empty where nothing does, and `path` then
/// receives the path in the folder as found.
QString whyNotToBegin(const QString& givenPath, QString& path)
{
    QString refusal;
    path = inFolderAsFound(givenPath, refusal);
    if (path.isEmpty())
        return refusal;
    if (refusal = whyNoPlaceForFile(path); !refusal.isEmpty())
        return refusal;
    return whyNamesCannotBeMade(path);
}

} // namespace

WriteResult writeFileSafely(const QString& givenPath, const std::function<bool(QFileDevice&)>& write)
{
    QString path;
    if (const QString refusal = whyNotToBegin(givenPath, path); !refusal.isEmpty())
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
    QString path;
    if (const QString refusal = whyNotToBegin(givenPath, path); !refusal.isEmpty())
        return refusal;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.cancelWriting();
    return {};
}
