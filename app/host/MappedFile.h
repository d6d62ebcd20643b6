#pragma once

#include <QtGlobal>

#include <functional>

/// The start of an open file, mapped so that other processes see what is written. The descriptor stays
/// open, and the caller's.
class MappedFile {
public:
    MappedFile(int fd, qint64 length, bool readOnly);
    ~MappedFile();
    Q_DISABLE_COPY_MOVE(MappedFile)

    /// Null when the descriptor cannot be mapped, or holds fewer than `length` bytes.
    uchar* data() const { return data_; }
    /// Why the file was not mapped, as an `errno`, where the system said: no room for the pages of a file
    /// that may be written, or why it could not be looked at or mapped. 0 where it was mapped, or holds
    /// fewer than `length` bytes.
    int error() const { return error_; }
    /// How many bytes the file held as it was looked at; 0 where it could not be.
    qint64 heldBytes() const { return heldBytes_; }

    /// Runs `touch`, which reads or writes the mapped bytes, and answers true; or false where the system
    /// could not give it a page that it looked at, as when another process has cut the file short since
    /// it was mapped, where the run would have ended with a bus error. `touch` is then left where it was,
    /// with nothing unwound: it only moves bytes, and holds nothing that needs giving back.
    bool touch(const std::function<void()>& touch) const;

private:
    qint64 length_;
    uchar* data_ = nullptr;
    int error_ = 0;
    qint64 heldBytes_ = 0;
};
