#include "utility/Threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tarvik::utility::threads {

namespace {

/// Starting a thread costs about as much as light work on this many pixels.
constexpr int minBandPixels = 1 << 16;
/// The same for heavy work.
constexpr int minWorkerPixels = 1 << 12;

std::atomic<int> cpuCountOverride = 0;
/// How many more workers the system is taken to allow; below 0 for as many as it gives.
std::atomic<int> spareThreads = -1;

bool takeSpareThread()
{
    int spare = spareThreads;
    while (spare > 0 && !spareThreads.compare_exchange_weak(spare, spare - 1)) {
    }
    return spare != 0;
}

/// Set while a thread shares a loop with others: a nested loop would only crowd the processors.
thread_local bool sharingWork = false;

/// Hands out indices in ascending order until they run out or something has been thrown.
class Dispenser {
public:
    Dispenser(int count, Task onHandOut) : count_(count), onHandOut_(std::move(onHandOut)) {}

    std::optional<int> take()
    {
        const std::lock_guard lock(mutex_);
        if (exception_ || next_ >= count_)
            return std::nullopt;
        try {
            if (onHandOut_)
                onHandOut_(next_);
        } catch (...) {
            exception_ = std::current_exception();
            throw;
        }
        return next_++;
    }

    /// Runs `task` on `first`, or on the next free index, and goes on until none is left.
    void work(const Task& task, std::optional<int> first = std::nullopt) noexcept
    {
        sharingWork = true;
        try {
            for (auto index = first ? first : take(); index; index = take())
                task(*index);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!exception_)
                exception_ = std::current_exception();
        }
        sharingWork = false;
    }

    /// For when every worker has been joined.
    void rethrow() const
    {
        if (exception_)
            std::rethrow_exception(exception_);
    }

private:
    std::mutex mutex_;
    int next_ = 0;
    int count_;
    Task onHandOut_;
    std::exception_ptr exception_;
};

/// Threads that work for one dispenser, joined on destruction.
class Crew {
public:
    Crew(Dispenser& dispenser, const Task& task) : dispenser_(dispenser), task_(task) {}
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    ~Crew()
    {
        for (std::thread& thread : threads_)
            thread.join();
    }

    /// False when the system has no thread to spare.
    bool start(std::optional<int> first = std::nullopt)
    {
        if (!takeSpareThread())
            return false;
        try {
            threads_.emplace_back([this, first] { dispenser_.work(task_, first); });
            return true;
        } catch (const std::system_error&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

private:
    Dispenser& dispenser_;
    const Task& task_;
    std::vector<std::thread> threads_;
};

int affinityCount()
{
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return CPU_COUNT(&allowed);
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

} // namespace

int nCPUs()
{
    const int overridden = cpuCountOverride;
    return overridden > 0 ? overridden : std::max(affinityCount(), 1);
}

int workersFor(std::size_t pixels)
{
    return static_cast<int>(std::clamp<std::size_t>(pixels / minWorkerPixels, 1, nCPUs()));
}

ScopedCPUCount::ScopedCPUCount(int count) : previous_(cpuCountOverride.exchange(count)) {}

ScopedCPUCount::~ScopedCPUCount()
{
    cpuCountOverride = previous_;
}

ScopedThreadShortage::ScopedThreadShortage(int spare) : previous_(spareThreads.exchange(spare)) {}

ScopedThreadShortage::~ScopedThreadShortage()
{
    spareThreads = previous_;
}

void parallelFor(int count, const Task& task, Progress progress, int workerCount)
{
    const Task reportingTask = [&](int index) {
        progress.report(static_cast<float>(index) / static_cast<float>(count));
        task(index);
    };
    const int threadCount = sharingWork ? 1 : std::min(workerCount, count);
    if (threadCount <= 1) {
        for (int index = 0; index < count; ++index)
            reportingTask(index);
        return;
    }

    Dispenser dispenser(count, {});
    {
        // Taken before anyone else can, so that the caller reports at least once.
        const std::optional<int> first = dispenser.take();
        Crew crew(dispenser, task);
        for (int started = 1; started < threadCount && crew.start();)
            ++started;
        dispenser.work(reportingTask, first);
    }
    dispenser.rethrow();
}

void parallelBands(const Rect& domain, const std::function<void(const Rect&)>& task, Progress progress)
{
    if (empty(domain))
        return;
    const int bandRows = (minBandPixels - 1) / widthOf(domain) + 1;
    const auto runBand = [&](int band) {
        const int top = domain.lbound(0) + band * bandRows;
        const int bottom = std::min(top + bandRows - 1, domain.ubound(0));
        task(makeRect(top, domain.lbound(1), bottom, domain.ubound(1)));
    };
    parallelFor((heightOf(domain) - 1) / bandRows + 1, runBand, progress);
}

void runStage(int workerCount, int count, const Task& task, const Task& onHandOut)
{
    Dispenser dispenser(count, onHandOut);
    {
        Crew crew(dispenser, task);
        for (int worker = 0; worker < workerCount; ++worker) {
            const std::optional<int> first = dispenser.take();
            if (!first)
                break;
            if (!crew.start(first))
                dispenser.work(task, first);
        }
    }
    try {
        dispenser.rethrow();
    } catch (const PxExCancel&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Memory that ran out on a worker ran out for the whole stage, and the caller can take that back.
        throw;
    } catch (...) {
        throw workerFailure;
    }
}

} // namespace tarvik::utility::threads
