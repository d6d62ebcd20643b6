#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QFileDevice;
class QIODevice;
class QTemporaryFile;

/// The body of a download as it arrives. It is written to a temporary file of its own, made in the
/// `temporaryFolder()` where no other program can take its place, so that a large picture costs no more room
/// than when it is opened, and is read from there as a received file is. Where no such file can be made, or
/// the folder refuses more bytes, the body is kept in memory, as a whole, and the download goes on.
class DownloadBody {
public:
    /// In memory only, and with room for `expected` bytes sought at once where it is positive.
    static DownloadBody inMemory(qint64 expected = 0);
    /// In a temporary file where one can be made, else as `inMemory(expected)`.
    static DownloadBody inTemporaryFile(qint64 expected = 0);

    DownloadBody(DownloadBody&&) noexcept;
    DownloadBody& operator=(DownloadBody&&) noexcept;
    ~DownloadBody();

    /// False where the file refused the bytes and what it held could not be read back from it, which
    /// `failure` then tells; nothing is taken after that, and nothing is held. Throws `std::bad_alloc`
    /// where memory runs out, and then holds what it held before.
    bool append(QByteArrayView bytes);
    /// In words for the user, after "The download failed: ".
    QString failure() const { return failure_; }
    qint64 size() const { return size_; }
    bool isInFile() const { return bool(file_); }

    /// The bytes, kept here in memory; empty when they are in a file.
    QByteArray takeBytes();
    /// The file that holds the bytes, open for reading and at its start, and removed once the last owner
    /// lets it go; read as the same bytes in memory would be, under no name and with no place beyond their
    /// end. Null when they are in memory, or where the file cannot be read again, which `failure` then tells.
    std::shared_ptr<QIODevice> takeFile();
    /// The file that a body given by `takeFile` reads from, so that the bar may follow how far the reading
    /// has got; null for any other device.
    static const QFileDevice* fileOf(const QIODevice& body);

private:
    DownloadBody();
    bool toMemory();

    qint64 size_ = 0;
    qint64 expected_ = 0; ///< Room for it is sought at once where the body goes to memory.
    QByteArray bytes_;
    std::unique_ptr<QTemporaryFile> file_;
    QString failure_;
};
