#pragma once

#include "files/FileWrite.h"
#include "window/OvMainWindow.h"

#include <QApplication>
#include <QSemaphore>

#include <atomic>
#include <functional>

/// Holds each write on its thread until `during` has run on the window's thread, and notes what the window
/// did meanwhile. A write that ran on the window's thread instead would be held in vain, and `during` would
/// run only after it.
class HeldWrites : public QObject {
public:
    explicit HeldWrites(std::function<void()> during) : during_(std::move(during))
    {
        FileWrite::setSeam([this](const std::function<void()>& write) {
            // Only the first is held: a second is itself a fault, and must not hold up a third.
            if (++writes > 1)
                return write();
            held_ = true;
            QMetaObject::invokeMethod(this, &HeldWrites::runDuring, Qt::QueuedConnection);
            // Long enough for a window that draws; a write on the window's thread gives up waiting.
            released_.tryAcquire(1, 3000);
            held_ = false;
            write();
        });
        qApp->installEventFilter(this);
    }
    ~HeldWrites() override
    {
        FileWrite::setSeam({});
        qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(target);
        if (held_ && event->type() == QEvent::Paint && widget && widget->window() == OvMainWindow::instance())
            ++paintsWhileHeld;
        return false;
    }

    std::atomic<int> writes = 0;
    bool ranWhileHeld = false;
    int paintsWhileHeld = 0;

private:
    void runDuring()
    {
        ranWhileHeld = held_;
        during_();
        released_.release();
    }

    std::function<void()> during_;
    std::atomic<bool> held_ = false;
    QSemaphore released_;
};
