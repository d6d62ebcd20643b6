#pragma once

#include "image/WriteProgress.h"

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
    NoProject,           ///< It does not begin as a project does.
    Empty,               ///< It holds nothing at all.
    EndsEarly,           ///< It begins as one, but stops in the middle of what it was saying.
    DamagedOrIncomplete, ///< A length in it claims more than is left: it is damaged, or else cut short.
    Damaged,             ///< It holds what no project does.
};

/// Whether the device begins, where it is, with the number that every project begins with. Only peeks.
bool beginsAsProject(QIODevice& device);

/// Gives nothing when the device holds no project, and then says why in `fault` when given. Of an
/// unsupported file only the version is read.
std::optional<Header> readHeader(QIODevice& device, Fault* fault = nullptr);

/// Reads on from the header. Gives nothing when the bytes are damaged, and then says why in `fault` when
/// given; what they mean is not checked.
std::optional<QVariant> readDocument(QIODevice& device, Fault* fault = nullptr);

bool write(QIODevice& device, quint16 fingerprint, const QVariant& document,
           const WriteProgress& progress = {});

} // namespace ProjectFile
