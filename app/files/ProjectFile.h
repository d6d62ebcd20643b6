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

/// What is wrong with a file that gives nothing.
enum class Fault {
    NoProject, ///< It does not begin as a project does.
    EndsEarly, ///< It begins as one, but stops before the project does.
    Damaged,   ///< It holds what no project does.
};

/// Gives nothing when the device holds no project, and then says why in `fault` when given. Of an
/// unsupported file only the version is read.
std::optional<Header> readHeader(QIODevice& device, Fault* fault = nullptr);

/// Reads on from the header. Gives nothing when the bytes are damaged, and then says why in `fault` when
/// given; what they mean is not checked.
std::optional<QVariant> readDocument(QIODevice& device, Fault* fault = nullptr);

bool write(QIODevice& device, quint16 fingerprint, const QVariant& document);

} // namespace ProjectFile
