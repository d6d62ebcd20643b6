#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>

struct WriteResult {
    enum Outcome { Written, NotOpened, NotWritten };

    Outcome outcome;
    QFileDevice::FileError error;
    /// The system's words for what went wrong, such as "No space left on device"; empty when it said nothing.
    QString reason;

    explicit operator bool() const { return outcome == Written; }
};

/// Has `write` fill a new file beside `path`, and puts that in place only when `write` answers true and
/// every byte has reached the disk. Whatever fails, throws or crashes, the old file or the new one is whole.
/// `write` must take a short count for a failure. A pipe, a device or a socket at `path` is never replaced.
/// The folder is the one that the system finds for `path`, following its links before each "..". A name that
/// the folder's file system would not take is not begun; the temporary file beside it fits wherever it does.
/// A folder at `path` is never replaced either.
[[nodiscard]] WriteResult writeFileSafely(const QString& path,
                                          const std::function<bool(QFileDevice&)>& write);

/// Why `writeFileSafely` could not begin a new file for `path` now, or an empty text when it could: the
/// folder must exist and take a new file, `path` must be no folder and, if it exists, a regular file that
/// may be replaced, and its name must be one that the system takes. Leaves the file as
/// it was, and nothing beside it.
QString whyFileCannotBeWritten(const QString& path);
