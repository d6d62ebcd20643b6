/*
 * Finds the bytes that the system knows a file by when its path, as text, holds replacement
 * characters for bytes that did not decode. `findSystemName` resolves such a path folder by folder
 * against what the folders list, and `systemName`, `canonicalSystemName`, `existsOnSystem`,
 * `toolkitFolderName` and `systemAddress` build on its result. For a folder whose bytes text
 * cannot carry, `toolkitNameOfFolder` gives a path through an open descriptor instead, kept in a
 * map that a mutex guards.
 */
#include "support/SystemNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The names in `folder` that the toolkit reads as `part`.
QList<QByteArray> namesReadAs(const QByteArray& folder, const QString& part)
{
    QList<QByteArray> found;
    struct Closer {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
    const std::unique_ptr<DIR, Closer> listing(::opendir(folder.isEmpty() ? "." : folder.constData()));
    if (!listing)
        return found;
    while (const dirent* entry = ::readdir(listing.get())) {
        const QByteArray name(entry->d_name);
        if (nameAsRead(name) == part)
            found.append(name);
    }
    return found;
}

} // namespace

SystemName findSystemName(const QString& path)
{
    SystemName found{QFile::encodeName(path)};
    if (!path.contains(QChar::ReplacementCharacter))
        return found;

    // A name that holds the character itself reads the same as the others, and is one of them.
    QByteArray bytes;
    const QStringList parts = path.split('/');
    // Goes from the left, since a part can only be looked up in a folder whose own bytes are
    // settled. With "a\xFF" and "a\xFE" in one folder, both read alike: two candidates, so the
    // name is ambiguous and the part keeps its plain encoding, as it does when none matches.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QByteArray name = QFile::encodeName(part);
        if (part.contains(QChar::ReplacementCharacter)) {
            // The first part of a relative path is looked up in the current folder; after a
            // leading slash `bytes` is still empty, which means the root.
            const QList<QByteArray> candidates = namesReadAs(i == 0            ? QByteArray()
                                                             : bytes.isEmpty() ? QByteArray("/")
                                                                               : bytes,
                                                             part);
            if (candidates.size() == 1)
                name = candidates.first();
            found.isAmbiguous = found.isAmbiguous || candidates.size() > 1;
        }
        if (i > 0)
            bytes += '/';
        bytes += name;
    }
    found.bytes = bytes;
    return found;
}

QString nameAsRead(const QByteArray& bytes)
{
    // Stateless, so that a sequence cut short at the end of a name becomes a replacement character
    // rather than waiting for more input; a leading byte order mark is kept, as it is part of the
    // name.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

QByteArray systemName(const QString& path)
{
    return findSystemName(path).bytes;
}

QByteArray canonicalSystemName(const QString& path)
{
    const std::unique_ptr<char, decltype(&std::free)> found(::realpath(systemName(path).constData(), nullptr),
                                                            &std::free);
    return found ? QByteArray(found.get()) : QByteArray();
}

bool existsOnSystem(const QString& path)
{
    struct stat status {};
    return ::stat(systemName(path).constData(), &status) == 0;
}

QString ambiguousNameReason()
{
    return QCoreApplication::translate(
        "SystemNames", "Its name, or a folder's on its path, holds bytes that are not text, and "
                       "another name beside it differs only in those bytes, so the two cannot "
                       "be told apart: rename one of them.");
}

QString toolkitFolderName(const QString& path)
{
    const SystemName name = findSystemName(path);
    if (name.isAmbiguous || name.bytes == QFile::encodeName(path))
        return path;
    const QString through = toolkitNameOfFolder(name.bytes);
    return through.isEmpty() ? path : through;
}

QString toolkitNameOfFolder(const QByteArray& bytes)
{
    const QString read = QFile::decodeName(bytes);
    // Bytes that survive decoding and encoding need no descriptor.
    if (QFile::encodeName(read) == bytes)
        return read;
    // Each folder is opened once, and stays open for the run.
    static std::mutex mutex;
    static std::map<QByteArray, int> opened;
    const std::lock_guard lock(mutex);
    auto found = opened.find(bytes);
    if (found == opened.end()) {
        // `O_PATH` asks for no read permission on the folder itself. A failure is not kept, so a
        // later call tries again.
        const int descriptor = ::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            return {};
        found = opened.emplace(bytes, descriptor).first;
    }
    const QString through = QString("/proc/self/fd/%1").arg(found->second);
    return ::access(QFile::encodeName(through).constData(), X_OK) == 0 ? through : QString();
}

QUrl systemAddress(const QString& path)
{
    const QByteArray bytes = systemName(path);
    // The byte FF becomes `%FF` here, where the text would give the replacement character's own
    // bytes; slashes stay as separators.
    return bytes == QFile::encodeName(path) ? QUrl::fromLocalFile(path)
                                            : QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
}
