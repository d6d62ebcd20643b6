#pragma once

#include "image/processors/ThreadFinishedHandler.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace tarvik {

/// A thread that runs once and can be asked to give up. Its owner waits for it before destroying it.
class AbortableThread : public QThread {
public:
    /// From any thread, before or during the run. It cannot be taken back.
    virtual void abort() { aborted_.store(true, std::memory_order_relaxed); }

    /// Takes ownership of `receiver`, which may be null, and deletes the previous one.
    virtual void setReceiver(ThreadFinishedHandler* receiver)
    {
        receiver_.reset(receiver);
        if (receiver)
            connect(this, &QThread::finished, receiver, &ThreadFinishedHandler::handle);
    }

protected:
    void run() override = 0;

    bool isAborted() const { return aborted_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> aborted_ = false;
    std::unique_ptr<ThreadFinishedHandler> receiver_;
};

/// The base of the abortable image processors. Nobody else may touch a processor's images while it runs.
class ProcessorThread : public AbortableThread {};

} // namespace tarvik
