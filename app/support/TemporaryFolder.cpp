#include "support/TemporaryFolder.h"

#include "support/SystemNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char systemsFolder[] = "/tmp";

/// Where `path` names a folder that we may make files in, its absolute path with no link in it; otherwise
/// empty. A folder that is named but missing, as the toolkit takes it, is not the current one.
QString writableFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString absolute = QFileInfo(path).canonicalFilePath();
    const QByteArray name = QFile::encodeName(absolute);
    struct stat status {};
    if (absolute.isEmpty() || ::stat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        ::access(name.constData(), W_OK | X_OK) != 0)
        return {};
    return absolute;
}

/// The same for a folder whose name is bytes that are no text, which the toolkit reaches by another name.
QString writableFolderOfBytes(const QByteArray& path)
{
    const std::unique_ptr<char, decltype(&std::free)> found(::realpath(path.constData(), nullptr),
                                                            &std::free);
    struct stat status {};
    if (!found || ::stat(found.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        ::access(found.get(), W_OK | X_OK) != 0)
        return {};
    return toolkitNameOfFolder(found.get());
}

} // namespace

QString temporaryFolder()
{
    const QByteArray bytes = qgetenv("TMPDIR");
    const QString named = QFile::decodeName(bytes);
    if (const QString folder =
            QFile::encodeName(named) == bytes ? writableFolder(named) : writableFolderOfBytes(bytes);
        !folder.isEmpty())
        return folder;
    return writableFolder(systemsFolder);
}

QString temporaryFolderRefusal()
{
    if (!temporaryFolder().isEmpty())
        return {};
    const QString named = qEnvironmentVariable("TMPDIR");
    return named.isEmpty()
               ? QCoreApplication::translate("TemporaryFolder",
                                             "there is no temporary folder: %1 is not a folder that may be "
                                             "written to")
                     .arg(systemsFolder)
               : QCoreApplication::translate("TemporaryFolder",
                                             "there is no temporary folder: neither %1, which TMPDIR names, "
                                             "nor %2 is a folder that may be written to")
                     .arg(named, systemsFolder);
}
