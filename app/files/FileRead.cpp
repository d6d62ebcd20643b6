#include "files/FileRead.h"

#include "files/FileHost.h"
#include "files/FileWrite.h"
#include "files/ReadingPosition.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDevice>
#include <QTimer>

#include <optional>

namespace {

/// How often the bar looks how far the reading has got.
constexpr int PollMilliseconds = 100;

} // namespace

QString FileRead::loadingText(const QString& name)
{
    return QCoreApplication::translate("FileHandler", "Loading file %1").arg(name);
}

QString FileRead::busyText()
{
    return QCoreApplication::translate(
        "ImageReceiver", "Another file is being read or written. Please try again in a moment.");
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
    QObject::connect(&poll, &QTimer::timeout, [&] {
        FileHost::current().showWriteProgress(position->percent() * FileWrite::LastRowPercent / 100);
    });
    if (position)
        poll.start(PollMilliseconds);
    const QString refusal = FileWrite::run(loadingText(name), [&](const WriteProgress&) { work(); });
    if (!refusal.isEmpty()) {
        qDebug().noquote() << "Reading" << name << "on the window's thread:" << refusal;
        work();
    }
    return true;
}
