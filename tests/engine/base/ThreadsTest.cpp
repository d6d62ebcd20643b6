/*
 * Checks how the thread helpers choose their number of threads, share out indices and bands, and
 * pass on exceptions. ScopedCPUCount and ScopedThreadShortage set the conditions for their scope,
 * so the results do not depend on the machine. Where the order of events matters, latches force it
 * instead of delays.
 */
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarvik::utility::threads {
namespace {

TEST(Threads, CountFollowsAffinityUnlessOverridden)
{
    // The affinity is set for the calling thread, so a thread of its own keeps the restriction
    // away from the other tests.
    std::thread([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        {
            const ScopedCPUCount many(16);
            EXPECT_EQ(nCPUs(), 16);
        }
        EXPECT_EQ(nCPUs(), 1);
    }).join();
}

TEST(Threads, BandsCoverEveryPixelOnceAndOnlyTheCallerReports)
{
    struct : KaUI {
        void progress(float, const std::string&) override { reporters.push_back(std::this_thread::get_id()); }
        std::vector<std::thread::id> reporters;
    } sink;
    const ScopedCPUCount cpus(5);
    const Rect domain = makeRect(-7, 3, 500, 1000);
    std::vector<std::atomic<int>> visits(heightOf(domain));

    const auto visit = [&](const Rect& band) {
        EXPECT_EQ(widthOf(band), widthOf(domain));
        const auto outer = std::this_thread::get_id();
        // A loop inside a band has to stay on the band's own thread, and the row offset counts
        // from the domain's first row, -7.
        parallelFor(heightOf(band), [&](int i) {
            EXPECT_EQ(std::this_thread::get_id(), outer);
            ++visits[band.lbound(0) + i - domain.lbound(0)];
        });
    };
    parallelBands(domain, visit, Progress(&sink));

    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), heightOf(domain));
    EXPECT_GT(sink.reporters.size(), 1u);
    EXPECT_EQ(sink.reporters, std::vector(sink.reporters.size(), std::this_thread::get_id()));
}

TEST(Threads, ALoopPassesAWorkersExceptionOnUnchanged)
{
    const ScopedCPUCount cpus(4);
    // No task gets past the latch until four threads have one each. Otherwise the caller could run
    // all four indices itself, and nothing would be thrown.
    std::latch allRunning(4);
    const auto caller = std::this_thread::get_id();
    const auto task = [&](int) {
        allRunning.arrive_and_wait();
        if (std::this_thread::get_id() != caller)
            throw std::bad_alloc();
    };
    EXPECT_THROW(parallelFor(4, task), std::bad_alloc);
}

TEST(Threads, AStageTellsACancellationAndLackOfMemoryFromAFailureAndStops)
{
    int started = 0;
    const auto failAtTwo = [&](int index) {
        ++started;
        if (index == 2)
            throw std::logic_error("two");
    };
    // A failure other than a cancellation or lack of memory leaves the stage as a const char*.
    // Indices 0, 1 and 2 have started by then, and none after them.
    EXPECT_THROW(runStage(1, 10, failAtTwo), const char*);
    EXPECT_EQ(started, 3);
    EXPECT_THROW(runStage(3, 10, [](int) { throw PxExCancel(); }), PxExCancel);
    EXPECT_THROW(runStage(1, 10, [](int index) { index == 2 ? throw std::bad_alloc() : void(); }),
                 std::bad_alloc);
}

TEST(Threads, AStageThatFailsToStartJoinsItsWorkersFirst)
{
    std::latch failing(1);
    std::atomic<int> finished = 0;
    const auto task = [&](int) {
        failing.wait();
        ++finished;
    };
    // The second callable runs before an index is handed out. At index 2 it releases the two tasks
    // already waiting and then fails; both must have finished before the exception leaves
    // runStage.
    const auto failAtTwo = [&](int index) {
        if (index == 2) {
            failing.count_down();
            throw std::bad_alloc();
        }
    };
    EXPECT_THROW(runStage(3, 3, task, failAtTwo), std::bad_alloc);
    EXPECT_EQ(finished, 2);
}

TEST(Threads, WorkersThatTheSystemRefusesLeaveTheirShareToTheThreadsThereAre)
{
    const ScopedCPUCount cpus(4);
    for (const int spare : {0, 1, 2}) {
        SCOPED_TRACE(spare);
        const ScopedThreadShortage shortage(spare);
        std::mutex lock;
        std::set<std::thread::id> workers;
        // The loop takes entries 0 to 99 and the stage 100 to 199, so one count shows that neither
        // skips or repeats an index.
        std::vector<std::atomic<int>> visits(200);
        const auto visit = [&](int index) {
            ++visits[index];
            const std::lock_guard locked(lock);
            workers.insert(std::this_thread::get_id());
        };

        parallelFor(100, visit);
        runStage(3, 100, [&](int index) { visit(100 + index); });
        EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 200);
        EXPECT_LE(workers.size(), 1u + spare);

        int started = 0;
        const auto failAtTwo = [&](int index) {
            ++started;
            if (index == 2)
                throw std::logic_error("two");
        };
        // Without any worker the caller runs the indices in order, so the plain counter has no
        // race and stops at exactly 3.
        if (spare == 0) {
            EXPECT_THROW(runStage(3, 10, failAtTwo), const char*);
            EXPECT_EQ(started, 3);
        }
        EXPECT_THROW(runStage(3, 10, [](int index) { index == 2 ? throw std::bad_alloc() : void(); }),
                     std::bad_alloc);
        EXPECT_THROW(runStage(3, 10, [](int) { throw PxExCancel(); }), PxExCancel);
        EXPECT_THROW(parallelFor(10, [](int index) { index == 5 ? throw std::bad_alloc() : void(); }),
                     std::bad_alloc);
    }
}

} // namespace
} // namespace tarvik::utility::threads
