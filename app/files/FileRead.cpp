#include "files/FileRead.h"

#include "files/FileHost.h"
#include "files/FileWrite.h"
#include "files/ReadingPosition.h"
#include "support/MainFrame.h"
#include "support/MemoryShortage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDevice>
#include <QFileInfo>
#include <QTimer>

#include <optional>

namespace {

/// How often the bar looks how far the reading has got.
constexpr int PollMilliseconds = 100;

/// What the session that a document begins, its masks and their copies take beside, for each eight pixels
/// of its picture: eight bytes a working pixel at the divisor of the largest pictures.
constexpr std::size_t PixelsForEachByteOfTheSession = 8;

/// Brings back the words of the load that is told until its reading begins, which says them itself.
QMetaObject::Connection toldUntilTheReading;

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

FileRead::Told::Told(const QString& name) : text_(loadingText(QFileInfo(name).fileName()))
{
    showStatusMessageNow(text_);
    QObject::disconnect(toldUntilTheReading);
    toldUntilTheReading = keepStatusMessage(text_);
}

FileRead::Told::~Told()
{
    QObject::disconnect(toldUntilTheReading);
    if (statusMessage() == text_)
        clearStatusMessage();
}

bool FileRead::leavesRoomToWork(const QSize& picture)
{
    const std::size_t pixels = picture.isValid() ? std::size_t(picture.width()) * picture.height() : 0;
    return leavesRoomBeside(pixels / PixelsForEachByteOfTheSession);
}

bool FileRead::run(const QString& name, const QFileDevice* file, const std::function<void()>& work)
{
    QObject::disconnect(toldUntilTheReading);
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
