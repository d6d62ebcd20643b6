#include "files/FileWrite.h"

#include "document/PelluxThread.h"
#include "files/FileHost.h"
#include "files/WaitCursor.h"
#include "support/RunLimits.h"
#include "support/ThreadStart.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

/// How often the wait looks whether the writer is done, in case it could not say so itself.
constexpr int PollMilliseconds = 50;

bool running = false;
FileWrite::Seam seam;

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

/// Drops the input that reaches any object while it lives. Input from the window system never gets here
/// during the write, since the wait defers it; this is for input sent straight to a widget. A box that came
/// up meanwhile without being asked for (a download that failed, an internal error) takes its input: the
/// write's wait goes on only once the box is answered.
class InputHold : public QObject {
public:
    InputHold() : modalBefore_(QApplication::activeModalWidget())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!isInput(event->type()))
            return false;
        const QWidget* modal = QApplication::activeModalWidget();
        return !(modal && modal != modalBefore_ && belongsTo(*target, *modal));
    }

private:
    /// The window system's input comes to the box's window first, and then to its widgets.
    static bool belongsTo(const QObject& target, const QWidget& box)
    {
        if (const auto* widget = qobject_cast<const QWidget*>(&target))
            return widget->window() == &box;
        return &target == box.windowHandle();
    }

    QPointer<QWidget> modalBefore_;
};

/// Tells the host of each whole percent once, from the writing threads to the window's.
class ProgressRelay {
public:
    explicit ProgressRelay(QObject& receiver) : receiver_(&receiver) {}

    /// Never throws: a writer may call it from within a library's callback.
    void tell(double share) noexcept
    {
        const int percent = int(std::clamp(share, 0.0, 1.0) * 100);
        // Pictures packed side by side may tell their sums out of order, and from several threads at once;
        // the bar only moves on, so a percent is taken and sent on in one step.
        if (percent <= lastPercent_.load(std::memory_order_relaxed))
            return;
        try {
            const std::lock_guard lock(mutex_);
            if (percent <= lastPercent_.load(std::memory_order_relaxed))
                return;
            lastPercent_.store(percent, std::memory_order_relaxed);
            QMetaObject::invokeMethod(
                receiver_, [percent] { FileHost::current().showWriteProgress(percent); },
                Qt::QueuedConnection);
        } catch (...) { // lack of memory costs a step of the bar, not the write
        }
    }

private:
    QObject* receiver_;
    std::mutex mutex_;
    std::atomic<int> lastPercent_ = -1;
};

} // namespace

QString FileWrite::run(const QString& what, const Work& work)
{
    Q_ASSERT(!running);
    const QScopedValueRollback runningNow(running, true);
    const WaitCursor waiting;
    // The window is drawn before the first byte goes out: the dialog or the menu that asked is gone.
    FileHost::current().beginWrite(what);
    // The engine waits too: it would write into the masks and the output that are read.
    const struct Ending {
        PelluxThread* engine = PelluxThread::instance();
        bool wasHeld = engine && engine->isHeld();
        Ending()
        {
            if (engine)
                engine->setHeld(true);
        }
        ~Ending()
        {
            if (engine)
                engine->setHeld(wasHeld);
            FileHost::current().endWrite();
        }
    } ending;

    QEventLoop loop;
    ProgressRelay relay(loop);
    std::exception_ptr thrown;
    std::atomic<bool> done = false;
    const auto write = [&] {
        work([&relay](double share) { relay.tell(std::clamp(share, 0.0, 1.0) * LastRowPercent / 100); });
    };
    // A thread of the toolkit's own, so that what the write makes of the toolkit's has the thread's data
    // ready.
    const std::unique_ptr<QThread> writer(QThread::create([&] {
        try {
            if (seam)
                seam(write);
            else
                write();
        } catch (...) {
            thrown = std::current_exception();
        }
        done = true;
        // Where memory has run out this cannot be said, and the wait finds out by itself.
        try {
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        } catch (...) {
        }
    }));
    if (!descriptorsCanOpen(descriptorsForAThread))
        return QCoreApplication::translate("FileWrite", "Too many open files");
    // The write needs no event loop, and the toolkit's dispatcher would open a file on the new thread, after
    // `startThread` has seen that one may be opened.
    giveInertEventDispatcher(*writer);
    if (!startThread(*writer)) {
        dropUnusedEventDispatcher(*writer);
        return QCoreApplication::translate("FileWrite", "The system could not start a thread to write it.");
    }
    auto joined = qScopeGuard([&] { writer->wait(); });
    {
        const InputHold hold;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        poll.start(PollMilliseconds);
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    joined.dismiss();
    writer->wait();
    if (thrown)
        std::rethrow_exception(thrown);
    return {};
}

WriteResult FileWrite::writeSafely(const QString& what, const QString& path,
                                   const std::function<bool(QFileDevice&)>& write)
{
    return writeSafely(what, path, [&](QFileDevice& file, const WriteProgress&) { return write(file); });
}

WriteResult FileWrite::writeSafely(const QString& what, const QString& path,
                                   const std::function<bool(QFileDevice&, const WriteProgress&)>& write)
{
    std::optional<WriteResult> result;
    const QString refusal = run(what, [&](const WriteProgress& progress) {
        result = writeFileSafely(path, [&](QFileDevice& file) { return write(file, progress); });
    });
    return result ? *result : WriteResult{WriteResult::NotWritten, QFileDevice::UnspecifiedError, refusal};
}

bool FileWrite::isRunning()
{
    return running;
}

void FileWrite::setSeam(Seam given)
{
    seam = std::move(given);
}
