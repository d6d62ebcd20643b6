#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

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

} // namespace

QString temporaryFolder()
{
    if (const QString named = writableFolder(qEnvironmentVariable("TMPDIR")); !named.isEmpty())
        return named;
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
