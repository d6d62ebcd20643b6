#include "support/ThreadStart.h"

#include "support/RunLimits.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> refusals = 0;

std::mutex takenMutex;
int takingScopes = 0;
std::vector<int> takenDescriptors;

void takeEveryFreeDescriptor()
{
    const std::scoped_lock lock(takenMutex);
    if (takingScopes == 0)
        return;
    for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        takenDescriptors.push_back(descriptor);
}

class InertEventDispatcher : public QAbstractEventDispatcher {
public:
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override {}
    void interrupt() override {}
};

} // namespace

void giveInertEventDispatcher(QThread& thread)
{
    if (!thread.isRunning() && !thread.eventDispatcher())
        thread.setEventDispatcher(new InertEventDispatcher);
}

void dropUnusedEventDispatcher(QThread& thread)
{
    if (!thread.isRunning())
        delete thread.eventDispatcher();
}

bool startThread(QThread& thread, QThread::Priority priority)
{
    if (refusals > 0) {
        const QString name = thread.objectName();
        qWarning("QThread::start: refused for %s",
                 name.isEmpty() ? thread.metaObject()->className() : qUtf8Printable(name));
        return false;
    }
    // The toolkit's thread opens a descriptor for its event loop as it starts, and ends the run with a signal
    // where it may open none.
    if (!descriptorsCanOpen(descriptorsForAThread)) {
        const QString name = thread.objectName();
        qWarning("QThread::start: too many open files for %s",
                 name.isEmpty() ? thread.metaObject()->className() : qUtf8Printable(name));
        return false;
    }
    takeEveryFreeDescriptor();
    thread.start(priority);
    // A thread that could not be created is neither running nor finished; one that was, is either.
    return thread.isRunning() || thread.isFinished();
}

bool threadsCanStart(int count)
{
    if (refusals > 0) {
        qWarning("QThread::start: refused for a probe");
        return false;
    }
    // What is probed for is the toolkit's threads, each with the descriptor of its event loop.
    if (!descriptorsCanOpen(descriptorsForAThread * std::max(count, 0))) {
        qWarning("QThread::start: too many open files for a probe");
        return false;
    }
    // Each holds its stack until all have started, so that they need room side by side. Joined, not only
    // ended, so that the C library has their stacks back for the next threads that start.
    QSemaphore allStarted;
    std::vector<std::thread> probes;
    bool started = true;
    try {
        probes.reserve(std::size_t(std::max(count, 0)));
        for (int probe = 0; probe < count; ++probe)
            probes.emplace_back([&allStarted] { allStarted.acquire(); });
    } catch (const std::system_error&) {
        started = false;
    } catch (const std::bad_alloc&) {
        started = false;
    }
    allStarted.release(count);
    for (std::thread& probe : probes)
        probe.join();
    return started;
}

bool startToolkitServiceThread()
{
    if (!threadsCanStart(1))
        return false;
    QAccessible::isActive();
    return true;
}

ScopedThreadRefusal::ScopedThreadRefusal()
{
    ++refusals;
}

ScopedThreadRefusal::~ScopedThreadRefusal()
{
    --refusals;
}

ScopedFilesTakenAfterCheck::ScopedFilesTakenAfterCheck()
{
    const std::scoped_lock lock(takenMutex);
    ++takingScopes;
}

ScopedFilesTakenAfterCheck::~ScopedFilesTakenAfterCheck()
{
    const std::scoped_lock lock(takenMutex);
    if (--takingScopes > 0)
        return;
    for (const int descriptor : takenDescriptors)
        ::close(descriptor);
    takenDescriptors.clear();
}

bool keepPoolThreads(QThreadPool& pool, int count, std::chrono::milliseconds patience)
{
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(count);
    // Each task holds its thread until all have one, so that no two share a thread. Shared with the tasks,
    // since those that found no thread may run after this has returned.
    const auto arrived = std::make_shared<QSemaphore>();
    const auto released = std::make_shared<QSemaphore>();
    for (int task = 0; task < count; ++task) {
        pool.start([arrived, released] {
            arrived->release();
            released->acquire();
        });
    }
    const bool allStarted = arrived->tryAcquire(count, int(patience.count()));
    released->release(count);
    return allStarted;
}

bool keepToolkitThreads()
{
    constexpr int mostThreads = 4;
    // The toolkit's conversions need little of a stack, and the default of 8 MB a thread would be taken from
    // the address space for the whole run.
    constexpr qsizetype stackBytes = qsizetype(1) << 20;
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setStackSize(uint(stackBytes));
    return keepPoolThreads(pool, std::clamp(QThread::idealThreadCount(), 1, mostThreads));
}
