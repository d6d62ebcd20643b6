#include "files/DownloadBody.h"

#include "support/AppLog.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <new>
#include <utility>

namespace {

/// No dot, so that the toolkit finds no suffix in the name: the bytes are known by their contents alone, as
/// they are in memory.
QString temporaryName(const QString& folder)
{
    return QDir(folder).filePath("orvale-download-XXXXXX");
}

/// The file, read as bytes in memory are: under no name, and with no place beyond its end, where a file
/// would let a reader seek.
class KeptBody : public QIODevice {
public:
    explicit KeptBody(std::unique_ptr<QTemporaryFile> file) : file_(std::move(file)), size_(file_->size())
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }
    const QFileDevice& file() const { return *file_; }
    bool seek(qint64 position) override
    {
        return position >= 0 && position <= size_ && QIODevice::seek(position) && file_->seek(position);
    }

protected:
    qint64 readData(char* data, qint64 most) override { return file_->read(data, most); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<QTemporaryFile> file_;
    qint64 size_;
};

} // namespace

DownloadBody::DownloadBody() = default;
DownloadBody::DownloadBody(DownloadBody&&) noexcept = default;
DownloadBody& DownloadBody::operator=(DownloadBody&&) noexcept = default;
DownloadBody::~DownloadBody() = default;

DownloadBody DownloadBody::inMemory(qint64 expected)
{
    DownloadBody body;
    if (expected > 0)
        body.bytes_.reserve(qsizetype(expected));
    return body;
}

DownloadBody DownloadBody::inTemporaryFile(qint64 expected)
{
    const QString folder = temporaryFolder();
    if (folder.isEmpty()) {
        appLog() << "DownloadBody: " << temporaryFolderRefusal() << "; the body is kept in memory";
        return inMemory(expected);
    }
    auto file = std::make_unique<QTemporaryFile>(temporaryName(folder));
    // Unbuffered, so that a folder that is full says so at the write, while what the file holds is known.
    if (!static_cast<QFile&>(*file).open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        appLog() << "DownloadBody: no temporary file in " << folder << ": " << file->errorString()
                 << "; the body is kept in memory";
        return inMemory(expected);
    }
    // A download's thread may make it, and ends before it is read.
    if (QCoreApplication* application = QCoreApplication::instance())
        file->moveToThread(application->thread());
    DownloadBody body;
    body.file_ = std::move(file);
    body.expected_ = expected;
    return body;
}

bool DownloadBody::append(QByteArrayView bytes)
{
    if (!failure_.isEmpty())
        return false;
    if (bytes.isEmpty())
        return true;
    if (file_) {
        if (file_->write(bytes.data(), bytes.size()) == bytes.size()) {
            size_ += bytes.size();
            return true;
        }
        if (!toMemory())
            return false;
    }
    bytes_.append(bytes);
    size_ = bytes_.size();
    return true;
}

bool DownloadBody::toMemory()
{
    const QString refusal = file_->errorString();
    appLog() << "DownloadBody: the temporary file " << file_->fileName() << " takes no more: " << refusal
             << "; the body is kept in memory";
    // Room first, so that lack of it is told as such, and for all that was announced, as when the body went
    // to memory from the start. What was written before is in the file; whatever of the last piece got there
    // is not counted.
    QByteArray held;
    held.reserve(qsizetype(std::max(size_, expected_)));
    held.resize(qsizetype(size_));
    if (!file_->seek(0) || file_->read(held.data(), size_) != size_) {
        failure_ =
            QCoreApplication::translate("DownloadBody", "the temporary file that held it took no more (%1) "
                                                        "and could not be read back (%2)")
                .arg(refusal, file_->errorString());
        file_.reset();
        bytes_ = {};
        return false;
    }
    bytes_ = std::move(held);
    file_.reset();
    return true;
}

QByteArray DownloadBody::takeBytes()
{
    if (!file_)
        size_ = 0;
    return std::exchange(bytes_, {});
}

std::shared_ptr<QIODevice> DownloadBody::takeFile()
{
    if (!file_)
        return nullptr;
    // Again, the same file, and read through a buffer as an opened file is.
    file_->close();
    if (!static_cast<QFile&>(*file_).open(QIODevice::ReadOnly)) {
        failure_ = QCoreApplication::translate("DownloadBody",
                                               "the temporary file that held it could not be read again (%1)")
                       .arg(file_->errorString());
        file_.reset();
        return nullptr;
    }
    size_ = 0;
    return std::make_shared<KeptBody>(std::move(file_));
}

const QFileDevice* DownloadBody::fileOf(const QIODevice& body)
{
    const auto* kept = dynamic_cast<const KeptBody*>(&body);
    return kept ? &kept->file() : nullptr;
}
