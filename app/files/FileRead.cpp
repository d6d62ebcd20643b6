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

/// Takes the words of a load away as a box comes up, which says what became of it: behind the box, they
/// would say that it still loads. A box that comes while the file is read is another's, and the reading
/// goes on.
class BoxWatch : public QObject {
public:
    BoxWatch(QString text, QMetaObject::Connection& kept) : text_(std::move(text)), kept_(kept)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BoxWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(target) && !FileWrite::isRunning()) {
            QObject::disconnect(kept_);
            if (statusMessage() == text_)
                clearStatusMessage();
        }
        return false;
    }

private:
    QString text_;
    QMetaObject::Connection& kept_;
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
    // Each load keeps its own words, so that one that goes on behind another that has ended, as a download
    // behind a picture dropped meanwhile, is told again; of two that live, the later one's words are shown.
    kept_ = keepStatusMessage(text_);
    boxWatch_ = std::make_unique<BoxWatch>(text_, kept_);
}

FileRead::Told::~Told()
{
    boxWatch_.reset();
    QObject::disconnect(kept_);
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
