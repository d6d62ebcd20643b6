#pragma once

#include <QString>

#include <optional>

/// What any write to a file, or another file put in its place, changes; even one that keeps the time of its
/// last change, as a copy may.
struct FileStamp {
    quint64 device;
    quint64 inode;
    qint64 size;
    qint64 modifiedNanoseconds;
    qint64 changedNanoseconds;

    bool operator==(const FileStamp&) const = default;
};

/// The stamp of the regular file that `path` leads to; nothing for what is none.
std::optional<FileStamp> stampOf(const QString& path);
