#pragma once

#include <QVariant>

#include <optional>

class QIODevice;

/// The container of a project file. See docs/project-file.md.
namespace ProjectFile {

constexpr qint32 oldestVersion = 8;
constexpr qint32 currentVersion = 11;

struct Header {
    qint32 version;
    quint16 fingerprint;

    bool isSupported() const { return version >= oldestVersion && version <= currentVersion; }
};

/// Gives nothing when the device holds no project. Of an unsupported file only the version is read.
std::optional<Header> readHeader(QIODevice& device);

/// Reads on from the header. Gives nothing when the bytes are damaged; what they mean is not checked.
std::optional<QVariant> readDocument(QIODevice& device);

bool write(QIODevice& device, quint16 fingerprint, const QVariant& document);

} // namespace ProjectFile
