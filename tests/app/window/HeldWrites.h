#pragma once

#include "files/FileWrite.h"
#include "window/OvMainWindow.h"

#include <QApplication>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>

/// Holds each write on its thread until `during` has run on the window's thread, and notes what the window
/// did meanwhile. A write that runs on the window's thread instead is not held, since nothing could release
/// it, and `during` runs only after it.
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
            // However busy the machine, a window that draws runs `during` in the end.
            if (QThread::currentThread() != qApp->thread())
                released_.tryAcquire(1, 60'000);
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
