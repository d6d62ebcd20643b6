#include "files/FileRead.h"

#include "files/FileHost.h"
#include "files/FileWrite.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDevice>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace {

/// How often the bar looks how far the reading has got.
constexpr int PollMilliseconds = 100;

/// The readers read through the descriptor alone, so that its offset is how far they have got. The offset
/// is the system's, and may be asked from any thread while another reads.
class ReadingPosition {
public:
    explicit ReadingPosition(const QFileDevice& file) : descriptor_(file.handle()), size_(file.size()) {}

    /// From 0 to 100; never less than it answered before, as a reader that looks at the start again does
    /// not undo what it has read.
    int percent()
    {
        const off_t offset = descriptor_ < 0 || size_ <= 0 ? -1 : ::lseek(descriptor_, 0, SEEK_CUR);
        if (offset >= 0)
            farthest_ = std::clamp(int(100 * qint64(offset) / size_), farthest_, 100);
        return farthest_;
    }

private:
    int descriptor_;
    qint64 size_;
    int farthest_ = 0;
};

} // namespace

QString FileRead::loadingText(const QString& name)
{
    return QCoreApplication::translate("FileHandler", "Loading file %1").arg(name);
}

bool FileRead::run(const QString& name, const QFileDevice* file, const std::function<void()>& work)
{
    if (FileWrite::isRunning()) {
        qDebug().noquote() << "Cannot load" << name << ": a file is being read or written";
        return false;
    }
    std::optional<ReadingPosition> position;
    if (file)
        position.emplace(*file);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout,
                     [&] { FileHost::current().showWriteProgress(position->percent()); });
    if (position)
        poll.start(PollMilliseconds);
    const QString refusal = FileWrite::run(loadingText(name), [&](const WriteProgress&) { work(); });
    if (!refusal.isEmpty()) {
        qDebug().noquote() << "Reading" << name << "on the window's thread:" << refusal;
        work();
    }
    return true;
}
