#pragma once

#include <QFile>

#include <sys/mman.h>

namespace harness {

/// A pixel buffer as a host makes it: nameless memory behind a descriptor that child processes inherit.
class SharedMemory {
public:
    explicit SharedMemory(const QByteArray& bytes)
    {
        const auto mode = QIODevice::ReadWrite | QIODevice::Unbuffered;
        if (!file_.open(::memfd_create("pixels", 0), mode, QFile::AutoCloseHandle) ||
            file_.write(bytes) != bytes.size())
            qFatal("Cannot make a shared buffer");
    }

    /// As a word of the command line.
    QString descriptor() const { return QString::number(file_.handle()); }

    QByteArray bytes()
    {
        file_.seek(0);
        return file_.readAll();
    }

private:
    QFile file_;
};

} // namespace harness
