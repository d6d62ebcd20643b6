#include "support/SafeWrite.h"

#include "support/SystemNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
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
    const SystemName name = findSystemName(folder);
    if (name.isAmbiguous) {
        why = ambiguousNameReason();
        return {};
    }
    const std::unique_ptr<char, decltype(&std::free)> found(::realpath(name.bytes.constData(), nullptr),
                                                            &std::free);
    if (!found) {
        why = qt_error_string(errno);
        return {};
    }
    const QString resolved = QFile::decodeName(found.get());
    return resolved + (resolved.endsWith('/') ? "" : "/") + path.mid(slash + 1);
}

/// The new file would take the place of the old one's name, and a folder, a device or a pipe is no place
/// for it.
QString whyNoPlaceForFile(const QString& path)
{
    struct stat target {};
    if (::stat(systemName(path).constData(), &target) != 0 || S_ISREG(target.st_mode))
        return {};
    if (S_ISDIR(target.st_mode))
        return QCoreApplication::translate("SafeWrite", "It is a folder, which is never replaced.");
    return QCoreApplication::translate("SafeWrite",
                                       "It is not a regular file but a pipe, a device or a socket, which is "
                                       "never replaced.");
}

/// As many links as the system follows on its way to a file before it gives up.
constexpr int MostLinksFollowed = 40;

QByteArray folderOf(const QByteArray& name)
{
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

/// What the link `name` holds; empty where `name` is no link, or none that can be read.
QByteArray linkTarget(const QByteArray& name)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(name.constData(), target.data(), size_t(target.size()));
    if (length <= 0 || length >= target.size())
        return {};
    target.truncate(length);
    return target;
}

/// Where the file is replaced, in the system's bytes: a link that is the file itself leads to it, and so
/// does one that leads to no file yet, which names the file to be made there, as the file that it will
/// lead to. Empty, with the system's reason in `why`, where such links lead round in a ring or into no
/// folder: the link would be replaced by a file, which is never what was asked for.
QByteArray finalPathOf(const QString& path, QString& why)
{
    if (const QByteArray found = canonicalSystemName(path); !found.isEmpty())
        return found;
    QByteArray name = systemName(path);
    int followed = 0;
    for (QByteArray target = linkTarget(name); !target.isEmpty(); target = linkTarget(name)) {
        if (++followed > MostLinksFollowed) {
            why = qt_error_string(ELOOP);
            return {};
        }
        name = target.startsWith('/') ? target : folderOf(name) + '/' + target;
    }
    if (followed == 0)
        return name;
    const QByteArray file = name.mid(name.lastIndexOf('/') + 1);
    if (file.isEmpty() || file == "." || file == "..") {
        why = qt_error_string(EISDIR);
        return {};
    }
    const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(folderOf(name).constData(), nullptr),
                                                             &std::free);
    if (!folder) {
        why = qt_error_string(errno);
        return {};
    }
    const QByteArray found(folder.get());
    return found + (found.endsWith('/') ? "" : "/") + file;
}

/// The temporary file takes the new file's name and seven bytes more, a dot and six characters, where that
/// fits; where it does not, it takes as many bytes as the name by giving up the name's last seven. Either
/// way a name that the folder takes is never refused for the one beside it.
constexpr qsizetype TemporarySuffixBytes = 7;

/// Why the system would not make the name of the file `name`, where the file is replaced or made. Held
/// against the folder's own file system, which may take fewer bytes a name than most.
QString whyNamesCannotBeMade(const QByteArray& name)
{
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : name.left(slash);
    const long longestName = ::pathconf(folder.constData(), _PC_NAME_MAX);
    const long longestPath = ::pathconf(folder.constData(), _PC_PATH_MAX);
    const bool nameFits = longestName <= 0 || name.size() - slash - 1 <= longestName;
    // The limit counts the path's terminating zero.
    const bool pathFits = longestPath <= 0 || name.size() < longestPath;
    return nameFits && pathFits ? QString() : qt_error_string(ENAMETOOLONG);
}

/// A name for a temporary file beside `final`, ending in six random characters; as long as `final`'s
/// where the longer one would not fit.
QByteArray temporaryNameBeside(const QByteArray& final)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const qsizetype slash = final.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : final.left(slash);
    const long longestName = ::pathconf(folder.constData(), _PC_NAME_MAX);
    const long longestPath = ::pathconf(folder.constData(), _PC_PATH_MAX);
    const qsizetype nameBytes = final.size() - slash - 1;
    const bool longerFits = (longestName <= 0 || nameBytes + TemporarySuffixBytes <= longestName) &&
                            (longestPath <= 0 || final.size() + TemporarySuffixBytes < longestPath);
    QByteArray name = longerFits || nameBytes <= TemporarySuffixBytes
                          ? final
                          : final.left(final.size() - TemporarySuffixBytes);
    name += '.';
    for (int i = 0; i < TemporarySuffixBytes - 1; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return name;
}

/// Answers to its final name, for messages and for guesses made from a name, while the descriptor it writes
/// to is a temporary file's.
class FileBeside : public QFile {
public:
    explicit FileBeside(const QString& name) : name_(name) {}
    QString fileName() const override { return name_; }

private:
    QString name_;
};

/// A new file beside the one at `final`, that takes its place once it is whole, and is removed otherwise:
/// one without a name where the folder makes those, so that a crash leaves nothing behind; otherwise a named
/// one.
class NewFile {
public:
    NewFile(const QByteArray& final, const QString& shownName) : final_(final), file_(shownName) {}
    ~NewFile()
    {
        file_.close();
        if (!temporary_.isEmpty())
            ::unlink(temporary_.constData());
    }
    Q_DISABLE_COPY_MOVE(NewFile)

    /// Empty once open for writing, unbuffered; otherwise the system's reason.
    QString open()
    {
        struct stat old {};
        const bool replaces = ::stat(final_.constData(), &old) == 0;
        if (replaces && ::access(final_.constData(), W_OK) != 0)
            return qt_error_string(errno);
        const qsizetype slash = final_.lastIndexOf('/');
        const QByteArray folder = slash <= 0 ? QByteArray("/") : final_.left(slash);
        // Until it has the old file's permissions, nobody else may look in.
        const mode_t mode = replaces ? 0600 : 0666;
        int descriptor = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            for (int attempt = 0; descriptor < 0 && attempt < Attempts; ++attempt) {
                temporary_ = temporaryNameBeside(final_);
                descriptor = ::open(temporary_.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
                if (descriptor < 0 && errno != EEXIST)
                    break;
            }
            if (descriptor < 0)
                temporary_.clear();
        }
        if (descriptor < 0)
            return qt_error_string(errno);
        if (replaces)
            ::fchmod(descriptor, old.st_mode & 07777);
        if (!file_.open(descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFile::AutoCloseHandle)) {
            ::close(descriptor);
            return file_.errorString();
        }
        return {};
    }

    QFile& device() { return file_; }

    /// Puts the new file in place of the old one once every byte has reached the disk. Answers the system's
    /// reason when it could not, and leaves the old file as it was.
    QString commit()
    {
        const int descriptor = int(file_.handle());
        if (::fsync(descriptor) != 0)
            return qt_error_string(errno);
        if (temporary_.isEmpty() && !name())
            return qt_error_string(errno);
        if (::rename(temporary_.constData(), final_.constData()) != 0)
            return qt_error_string(errno);
        temporary_.clear();
        file_.close();
        return {};
    }

private:
    static constexpr int Attempts = 100;

    /// Gives the file without a name a temporary one beside the final, since a link never replaces a file.
    bool name()
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file_.handle());
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            const QByteArray candidate = temporaryNameBeside(final_);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) ==
                0) {
                temporary_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    QByteArray final_;
    FileBeside file_;
    QByteArray temporary_; ///< The temporary file's name, while it has one that is to be removed.
};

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
    // A link that is the file itself is followed, and the file is replaced or made where the link leads.
    const QByteArray final = finalPathOf(path, refusal);
    return final.isEmpty() ? refusal : whyNamesCannotBeMade(final);
}

} // namespace

WriteResult writeFileSafely(const QString& givenPath, const std::function<bool(QFileDevice&)>& write)
{
    QString path;
    if (const QString refusal = whyNotToBegin(givenPath, path); !refusal.isEmpty())
        return {WriteResult::NotOpened, QFileDevice::OpenError, refusal};
    QString why;
    const QByteArray final = finalPathOf(path, why);
    if (final.isEmpty())
        return {WriteResult::NotOpened, QFileDevice::OpenError, why};
    NewFile file(final, QFile::decodeName(final));
    if (const QString refusal = file.open(); !refusal.isEmpty())
        return {WriteResult::NotOpened, QFileDevice::OpenError, refusal};

    // Unbuffered, so that a full disk fails the very write that meets it.
    QFile& device = file.device();
    const bool written = write(device) && device.error() == QFileDevice::NoError;
    if (written) {
        if (const QString refusal = file.commit(); !refusal.isEmpty())
            return {WriteResult::NotWritten, QFileDevice::WriteError, refusal};
        return {WriteResult::Written, QFileDevice::NoError, {}};
    }
    // A write that is cut short says nothing of why; one more byte, into a file that is thrown away, asks.
    if (device.error() == QFileDevice::NoError && device.isOpen())
        device.write("", 1);
    const QString reason = device.error() == QFileDevice::NoError ? QString() : device.errorString();
    return {WriteResult::NotWritten, device.error(), reason};
}

QString whyFileCannotBeWritten(const QString& givenPath)
{
    QString path;
    if (const QString refusal = whyNotToBegin(givenPath, path); !refusal.isEmpty())
        return refusal;
    QString why;
    const QByteArray final = finalPathOf(path, why);
    if (final.isEmpty())
        return why;
    NewFile file(final, QFile::decodeName(final));
    return file.open();
}
