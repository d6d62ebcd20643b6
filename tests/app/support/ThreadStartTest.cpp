#include "support/ThreadStart.h"
#include "app/harness/Processes.h"

#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// The bytes of address space that this process has mapped.
rlim_t mappedBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return rlim_t(statm.readLine().split(' ').value(0).toULongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
}

/// Leaves the process `headroom` more bytes of address space than it has mapped, for as long as it lives.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(rlim_t headroom)
    {
        ::getrlimit(RLIMIT_AS, &before_);
        rlimit capped = before_;
        capped.rlim_cur = mappedBytes() + headroom;
        applied_ = capped.rlim_cur > headroom && ::setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &before_); }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

    bool applied() const { return applied_; }

private:
    rlimit before_{};
    bool applied_ = false;
};

constexpr rlim_t GiB = rlim_t(1) << 30;

/// Counts its runs; unlike one made by `QThread::create`, it may run again.
class CountingThread : public QThread {
public:
    std::atomic<int> runs = 0;

private:
    void run() override { ++runs; }
};

TEST(StartThread, TellsAThreadThatTheSystemCouldNotStartAndStartsItLater)
{
    CountingThread thread;
    // A stack that cannot fit beneath the cap, while everything else has room to spare.
    thread.setStackSize(unsigned(3 * GiB));
    {
        const AddressSpaceCap cap(GiB);
        ASSERT_TRUE(cap.applied());
        EXPECT_FALSE(startThread(thread));
    }
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.runs, 0);

    thread.setStackSize(0);
    ASSERT_TRUE(startThread(thread));
    EXPECT_TRUE(thread.wait(QDeadlineTimer(30'000)));
    EXPECT_EQ(thread.runs, 1);
    // And again once it has finished, however soon it finishes.
    EXPECT_TRUE(startThread(thread));
    EXPECT_TRUE(thread.wait(QDeadlineTimer(30'000)));
    EXPECT_EQ(thread.runs, 2);
}

TEST(StartThread, RefusesEveryThreadWhileARefusalLives)
{
    CountingThread thread;
    {
        const ScopedThreadRefusal refusal;
        EXPECT_FALSE(startThread(thread));
        EXPECT_FALSE(thread.isRunning());
    }
    ASSERT_TRUE(startThread(thread));
    EXPECT_TRUE(thread.wait(QDeadlineTimer(30'000)));
    EXPECT_EQ(thread.runs, 1);
}

TEST(StartThread, APoolThatKeptItsThreadsNeedsNoOthers)
{
    // Left behind if a task finds no thread, since the pool would wait for that for ever as it is destroyed.
    auto* pool = new QThreadPool;
    ASSERT_TRUE(keepPoolThreads(*pool, 2));
    pool->setStackSize(unsigned(3 * GiB)); // for a thread started from now on
    std::atomic<int> done = 0;
    {
        const AddressSpaceCap cap(GiB);
        ASSERT_TRUE(cap.applied());
        for (int task = 0; task < 8; ++task)
            pool->start([&done] { ++done; });
        ASSERT_TRUE(pool->waitForDone(30'000));
    }
    EXPECT_EQ(done, 8);
    delete pool;
}

// In a fresh process, whose C library holds no stacks of threads that ended, threads of the default size of
// 8 MB need room side by side; and a refusal is told without waiting for anything.
TEST(StartThread, AProbeTellsWhetherThreadsOfTheDefaultSizeHaveRoom)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto probe = [] {
        harness::capAddressSpace(rlim_t(2) << 20);
        const bool none = threadsCanStart(1);
        const bool service = startToolkitServiceThread();
        harness::liftAddressSpaceCap();
        harness::capAddressSpace(rlim_t(12) << 20);
        const bool one = threadsCanStart(1);
        // On the stack that the first left.
        const bool oneAgain = threadsCanStart(1);
        const bool two = threadsCanStart(2);
        harness::liftAddressSpaceCap();
        std::fprintf(stderr, "short of room %d, the service's %d; with room for one %d, again %d, two %d\n",
                     none, service, one, oneAgain, two);
        std::_Exit(0);
    };
    EXPECT_EXIT(probe(), testing::ExitedWithCode(0),
                "short of room 0, the service's 0; with room for one 1, again 1, two 0\n");

    const ScopedThreadRefusal refusal;
    EXPECT_FALSE(threadsCanStart(1));
    EXPECT_FALSE(startToolkitServiceThread());
}

// Each thread of the toolkit makes a descriptor of its own for its event loop as it starts, and the toolkit
// ends the run with a signal where none may be opened: short of open files, as where the limit was lowered on
// a running window, the next thread ended the run. Such a thread is now refused as one that the system could
// not start, and so is a probe for the toolkit's threads.
TEST(StartThread, RefusesAThreadForWhichNoFileMayBeOpened)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = [] {
        CountingThread thread;
        harness::leaveDescriptorsFree(0);
        const bool none = startThread(thread);
        const bool probedNone = threadsCanStart(1);
        harness::leaveDescriptorsFree(1);
        const bool probedTwo = threadsCanStart(2);
        const bool one = startThread(thread) && thread.wait(QDeadlineTimer(30'000));
        std::fprintf(stderr, "with none free %d, probed %d; with one free, two probed %d, one %d, ran %d\n",
                     none, probedNone, probedTwo, one, int(thread.runs));
        std::_Exit(0);
    };
    EXPECT_EXIT(start(), testing::ExitedWithCode(0),
                "with none free 0, probed 0; with one free, two probed 0, one 1, ran 1\n");
}

// A check that a file may be opened and the thread's own opening of one are not one step: another thread, or
// a limit lowered from outside, may take the last file in between, and the toolkit's dispatcher then ended
// the run with a signal as the thread started. A thread that runs no event loop is now given one that opens
// nothing, and starts, and runs, with no file left to open.
TEST(StartThread, AThreadWithAnInertDispatcherStartsWithNoFileLeftToOpen)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto startPastTheCheck = [](bool inert) {
        CountingThread thread;
        if (inert)
            giveInertEventDispatcher(thread);
        harness::leaveDescriptorsFree(0);
        // As where the last file went after `startThread` had seen that one could be opened.
        thread.start();
        const bool ended = thread.wait(QDeadlineTimer(30'000));
        std::fprintf(stderr, "ended %d, ran %d\n", ended, int(thread.runs));
        std::_Exit(0);
    };
    EXPECT_EXIT(startPastTheCheck(true), testing::ExitedWithCode(0), "(^|\n)ended 1, ran 1\n$");
    // What the toolkit's own dispatcher does there, whichever it is.
    EXPECT_EXIT(
        startPastTheCheck(false), [](int status) { return WIFSIGNALED(status); }, "Too many open files");
}

} // namespace
