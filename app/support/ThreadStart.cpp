#include "support/ThreadStart.h"

#include <atomic>

namespace {

std::atomic<int> refusals = 0;

} // namespace

bool startThread(QThread& thread, QThread::Priority priority)
{
    if (refusals > 0) {
        const QString name = thread.objectName();
        qWarning("QThread::start: refused for %s",
                 name.isEmpty() ? thread.metaObject()->className() : qUtf8Printable(name));
        return false;
    }
    thread.start(priority);
    // A thread that could not be created is neither running nor finished; one that was, is either.
    return thread.isRunning() || thread.isFinished();
}

ScopedThreadRefusal::ScopedThreadRefusal()
{
    ++refusals;
}

ScopedThreadRefusal::~ScopedThreadRefusal()
{
    --refusals;
}
