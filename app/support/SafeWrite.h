#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>

struct WriteResult {
    enum Outcome { Written, NotOpened, NotWritten };

    Outcome outcome;
    QFileDevice::FileError error;

    explicit operator bool() const { return outcome == Written; }
};

/// Has `write` fill a new file beside `path`, and puts that in place only when `write` answers true and
/// every byte has reached the disk. Whatever fails, throws or crashes, the old file or the new one is whole.
/// `write` must take a short count for a failure.
[[nodiscard]] WriteResult writeFileSafely(const QString& path,
                                          const std::function<bool(QFileDevice&)>& write);
