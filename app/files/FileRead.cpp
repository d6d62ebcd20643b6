#include "files/FileRead.h"

#include "files/FileHost.h"
#include "files/FileWrite.h"
#include "files/ReadingPosition.h"
#include "support/MainFrame.h"
#include "support/MemoryShortage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFileDevice>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <optional>
#include <utility>

namespace {

/// How often the bar looks how far the reading has got.
constexpr int PollMilliseconds = 100;

/// What the session that a document begins, its masks and their copies take beside, for each eight pixels
/// of its picture: eight bytes a working pixel at the divisor of the largest pictures.
constexpr std::size_t PixelsForEachByteOfTheSession = 8;

/// Brings back the words of the load that is told wherever the line would be left empty while it lives:
/// before its reading, and as the reading's own words go at its end, until a box tells of the file.
QMetaObject::Connection toldWhileLoading;

/// Takes the words of a load away as a box comes up, which says what became of it: behind the box, they
/// would say that it still loads. A box that comes while the file is read is another's, and the reading
/// goes on.
class BoxWatch : public QObject {
public:
    explicit BoxWatch(QString text) : text_(std::move(text))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BoxWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(target) && !FileWrite::isRunning()) {
            QObject::disconnect(toldWhileLoading);
            if (statusMessage() == text_)
                clearStatusMessage();
        }
        return false;
    }

private:
    QString text_;
};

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
    QObject::disconnect(toldWhileLoading);
    toldWhileLoading = keepStatusMessage(text_);
    boxWatch_ = std::make_unique<BoxWatch>(text_);
}

FileRead::Told::~Told()
{
    QObject::disconnect(toldWhileLoading);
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
