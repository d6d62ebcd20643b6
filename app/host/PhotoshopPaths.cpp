/*
 * Finds Photoshop's plug-in folders through its preference files. findPhotoshopPluginFolders lists
 * the files by name pattern, and each is read and parsed into a kind and a path. The parser picks
 * the text form by the file's name and falls back to two binary records, which FileReferences
 * turns into paths. An application folder is then searched for its plug-in folder, while a plug-in
 * folder is taken as it is.
 */
#include "host/PhotoshopPaths.h"

#include "support/SafeRead.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QRegularExpression>

namespace {

constexpr char PluginsFolderName[] = "Plug-ins";
constexpr char PreferencesBelowHome[] = "/Library/Preferences/";
constexpr int LastRecordFormVersion = 4;

// A record is a volume (2 bytes), a parent directory (4), a length byte and room for the name.
constexpr int NameCapacity = 63;
constexpr int RecordBytes = 7 + NameCapacity;
/// Far more than two paths or two records take.
constexpr qint64 MostPreferenceBytes = 64 * 1024;

// A name without a CS number captures an empty string, which toInt makes 0, so the second pattern
// decides. "CS5" gives 5 > 4 and is text; "CS4" gives 4 and is read as records.
bool isTextForm(const QString& filePath)
{
    static const QRegularExpression numbered(R"(Adobe\sPhotoshop\sCS(\d).*\sPaths$)");
    static const QRegularExpression dated(R"(Adobe\sPhotoshop\sCC(\s\d{4,4})?(\.\d)?\sPaths$)");
    return numbered.match(filePath).captured(1).toInt() > LastRecordFormVersion || filePath.contains(dated);
}

QString withoutTrailingSlash(const QString& path)
{
    return path.endsWith('/') ? path.chopped(1) : path;
}

PhotoshopPath parseTextForm(const QByteArray& contents)
{
    // Each ends at its zero byte, or at the one that follows every QByteArray.
    const QString application = QString::fromLatin1(contents.constData());
    // Latin-1 gives one character a byte, so the size of the first string is also the offset of
    // its zero byte. If nothing follows, mid answers an empty array and the path is empty.
    const QString plugins = QString::fromLatin1(contents.mid(application.size() + 1).constData());
    qDebug() << "1: " << application;
    qDebug() << "2: " << plugins;

    static const QRegularExpression photoshopFolder(R"(Adobe\sPhotoshop\s(CS\d|CC))");
    if (plugins.contains(PluginsFolderName, Qt::CaseInsensitive))
        return {PhotoshopPath::PluginsFolder, withoutTrailingSlash(plugins)};
    if (application.contains(photoshopFolder))
        return {PhotoshopPath::ApplicationFolder, withoutTrailingSlash(application)};
    return {};
}

FileSpec readRecord(const QByteArray& record, QDataStream::ByteOrder order)
{
    QDataStream stream(record);
    stream.setByteOrder(order);
    FileSpec file;
    quint8 nameLength = 0;
    stream >> file.volume >> file.parentDirectory >> nameLength;
    // The room is the last 63 bytes; a length byte above 63 just takes them all.
    file.name = record.right(NameCapacity).left(nameLength);
    return file;
}

PhotoshopPath parseRecordForm(const QByteArray& contents, const FileReferences& references)
{
    // Two records of 70 bytes: anything under 140 cannot hold both.
    if (contents.size() < 2 * RecordBytes)
        return {};
    // The file doesn't give its byte order: it is the one in which the first volume exists.
    for (const auto order : {QDataStream::LittleEndian, QDataStream::BigEndian}) {
        // The bytes 01 00 are volume 1 in little-endian and 256 in big-endian. The first order
        // with a mounted volume is final: if neither record then leads to a path, the other order
        // is not tried.
        const FileSpec application = readRecord(contents.left(RecordBytes), order);
        if (!references.isMountedVolume(application.volume))
            continue;
        if (const auto path = references.pathOf(readRecord(contents.mid(RecordBytes, RecordBytes), order)))
            return {PhotoshopPath::PluginsFolder, *path};
        if (const auto path = references.pathOf(application))
            return {PhotoshopPath::ApplicationFolder, *path};
        return {};
    }
    qDebug() << "Unable to parse file";
    return {};
}

/// The paths of the files and folders in `folder` that match a pattern, whatever their letter case.
QStringList entriesMatching(const QString& folder, const QStringList& patterns)
{
    QStringList paths;
    for (const QString& name : QDir(folder).entryList(patterns, QDir::AllEntries))
        paths << withoutTrailingSlash(folder) + '/' + name;
    return paths;
}

} // namespace

PhotoshopPath parsePhotoshopPaths(const QString& filePath, const QByteArray& contents,
                                  const FileReferences& references)
{
    const PhotoshopPath found = isTextForm(filePath) ? parseTextForm(contents) : PhotoshopPath();
    return found.kind != PhotoshopPath::Nothing ? found : parseRecordForm(contents, references);
}

PhotoshopPath parsePhotoshopPaths(const QString& filePath)
{
    CheckedFile file(filePath);
    if (!openRegularFile(file).isEmpty())
        return {};
    return parsePhotoshopPaths(filePath, file.read(MostPreferenceBytes));
}

QStringList findPhotoshopPluginFolders()
{
    const QStringList preferenceFiles{"Adobe?Photoshop?CS??Paths", "Adobe?Photoshop?CC?Paths",
                                      "Adobe?Photoshop?CC??????Paths", "Adobe?Photoshop?CC????????Paths"};
    QStringList folders;
    for (const QString& file : entriesMatching(QDir::homePath() + PreferencesBelowHome, preferenceFiles)) {
        const auto [kind, path] = parsePhotoshopPaths(file);
        if (kind == PhotoshopPath::PluginsFolder)
            folders << path;
        else if (kind == PhotoshopPath::ApplicationFolder)
            folders << entriesMatching(path, {PluginsFolderName});
    }
    // The files of several versions may lead to one folder, which is kept once.
    folders.sort();
    folders.removeDuplicates();
    return folders;
}
