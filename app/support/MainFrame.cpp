#include "support/MainFrame.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>

namespace {

/// A message shown for a time, which a status tip that passes over it gives back for the rest of its time:
/// the window shows a widget's tip in the status bar as the pointer enters it and clears the line as it
/// leaves, and a notice such as "Saved ..." was lost before it could be read.
class TimedNotice : public QObject {
public:
    void show(QStatusBar& bar, const QString& text, int milliseconds)
    {
        text_ = text;
        until_ = milliseconds > 0 ? QDeadlineTimer(milliseconds) : QDeadlineTimer();
        covered_ = false;
        bar.showMessage(text, milliseconds);
    }
    void forget()
    {
        text_.clear();
        covered_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QMainWindow*>(watched);
        if (event->type() != QEvent::StatusTip || !window || text_.isEmpty())
            return false;
        QStatusBar* bar = window->statusBar();
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (!tip.isEmpty()) {
            // Only the notice itself is given back, not whatever has replaced it since.
            if (bar->currentMessage() == text_ && !until_.hasExpired())
                covered_ = true;
            return false;
        }
        // An empty tip clears the line, as a menu's entry without a tip of its own sends one when the pointer
        // passes over it, or a box whose tip the notice replaced when the pointer leaves it: the notice
        // stays.
        if (!covered_)
            return bar->currentMessage() == text_ && !until_.hasExpired();
        covered_ = false;
        const qint64 left = until_.remainingTime();
        if (left <= 0)
            return false;
        bar->showMessage(text_, int(left));
        return true;
    }

private:
    QString text_;
    QDeadlineTimer until_;
    bool covered_ = false; ///< A tip shows over the notice.
};

QPointer<QMainWindow> frame;
TimedNotice* notice = nullptr;

} // namespace

void setMainFrame(QMainWindow* window)
{
    if (frame && notice)
        frame->removeEventFilter(notice);
    delete notice;
    notice = nullptr;
    frame = window;
    if (window) {
        notice = new TimedNotice;
        window->installEventFilter(notice);
    }
}

QWidget* dialogParent()
{
    return frame;
}

void showStatusMessage(const QString& text, int milliseconds)
{
    if (!frame)
        return;
    if (notice && milliseconds > 0) {
        notice->show(*frame->statusBar(), text, milliseconds);
        return;
    }
    if (notice)
        notice->forget();
    frame->statusBar()->showMessage(text, milliseconds);
}

void showStatusMessageNow(const QString& text)
{
    showStatusMessage(text);
    if (frame)
        frame->statusBar()->repaint();
}

void clearStatusMessage()
{
    if (notice)
        notice->forget();
    if (frame)
        frame->statusBar()->clearMessage();
}

QMetaObject::Connection keepStatusMessage(const QString& text)
{
    if (!frame)
        return {};
    QStatusBar* bar = frame->statusBar();
    // At once, as the line is emptied, before the window can draw it empty.
    return QObject::connect(bar, &QStatusBar::messageChanged, bar, [text](const QString& shown) {
        if (shown.isEmpty())
            showStatusMessage(text);
    });
}

QString statusMessage()
{
    return frame ? frame->statusBar()->currentMessage() : QString();
}
