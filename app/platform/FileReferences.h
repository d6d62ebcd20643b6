#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// An old-style reference to a file or folder: by the numbers of its volume and parent, not by its path.
struct FileSpec {
    qint16 volume = 0;
    qint32 parentDirectory = 0;
    QByteArray name;
};

/// Resolves `FileSpec`s. Our file systems number no volumes, so as it stands it finds nothing; a system
/// that does overrides both.
class FileReferences {
public:
    virtual ~FileReferences() = default;

    virtual bool isMountedVolume(qint16) const { return false; }
    /// The absolute path of the item, if it exists.
    virtual std::optional<QString> pathOf(const FileSpec&) const { return std::nullopt; }
};
