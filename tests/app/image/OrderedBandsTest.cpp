/*
 * Drives runInOrder with bands that only log their numbers, so that the tests can see which were
 * made, in what order they were taken and how many waited in between. A Record holds the log, and
 * recorded wraps it in an OrderedBands whose make or take can be told to throw at one band. The
 * tests read a Record without its lock, but only once runInOrder has returned or thrown.
 */
#include "image/OrderedBands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace {

/// Starts so many threads, and then none.
ThreadStart startingOnly(int count)
{
    // The count is held through a shared pointer, so copies of the starter draw on one allowance.
    // With a count of 1, the first call sees 0 and starts a thread; the second sees 1 and throws,
    // as std::thread does when the system has none to give.
    return [count, started = std::make_shared<std::atomic<int>>(0)](std::function<void()> work) {
        if (started->fetch_add(1) >= count)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(work));
    };
}

struct Record {
    std::mutex mutex;
    std::vector<int> made;
    std::vector<int> taken;
    int mostInFlight = 0;
};

OrderedBands recorded(Record& record, int count, int inFlight, int failingBand = -1, int failingTake = -1)
{
    return {count, inFlight,
            [&record, failingBand](int band) {
                // Thrown before the log is touched, so a failing band does not show up in made.
                // The default of -1 matches no band.
                if (band == failingBand)
                    throw std::runtime_error("made badly");
                const std::lock_guard lock(record.mutex);
                record.made.push_back(band);
                // This band is already logged here: 5 made and 2 taken are 3 in flight. The sizes
                // are unsigned, so a band has to be logged as made before it is taken.
                record.mostInFlight =
                    std::max(record.mostInFlight, int(record.made.size() - record.taken.size()));
            },
            [&record, failingTake](int band) {
                if (band == failingTake)
                    throw std::runtime_error("taken badly");
                const std::lock_guard lock(record.mutex);
                record.taken.push_back(band);
            }};
}

} // namespace

TEST(OrderedBands, EachBandIsMadeOnceAndTakenInOrderHoweverManyHelpersStart)
{
    constexpr int count = 60;
    constexpr int inFlight = 4;
    std::vector<int> ascending(count);
    std::iota(ascending.begin(), ascending.end(), 0);
    for (const int started : {0, 1, 3, 100}) {
        SCOPED_TRACE(testing::Message() << started << " threads can start");
        Record record;
        runInOrder(recorded(record, count, inFlight), 6, startingOnly(started));
        EXPECT_EQ(record.taken, ascending);
        // Threads may make the bands in any order, so only taken is compared as it stands. Once
        // sorted, a band made twice or left out breaks the match.
        std::ranges::sort(record.made);
        EXPECT_EQ(record.made, ascending);
        EXPECT_LE(record.mostInFlight, inFlight);
    }
}

TEST(OrderedBands, TheFirstFailureStopsTheWorkAndIsThrown)
{
    for (const int helpers : {0, 3}) {
        SCOPED_TRACE(testing::Message() << helpers << " helpers");
        Record making;
        EXPECT_THROW(
            {
                try {
                    // EXPECT_THROW looks at the type alone, so the message is checked inside and
                    // the error thrown on.
                    runInOrder(recorded(making, 200, 4, 17), helpers);
                } catch (const std::runtime_error& error) {
                    EXPECT_STREQ(error.what(), "made badly");
                    throw;
                }
            },
            std::runtime_error);
        // Band 17 is never made, so in order no more than bands 0 to 16 can be taken.
        EXPECT_LT(making.taken.size(), 18u);
        EXPECT_LT(making.made.size(), 30u);

        Record taking;
        EXPECT_THROW(runInOrder(recorded(taking, 200, 4, -1, 5), helpers), std::runtime_error);
        EXPECT_EQ(taking.taken.size(), 5u);
        // Bands 0 to 4 are taken and 4 may be in flight, which makes about 9; the bound leaves
        // some slack.
        EXPECT_LT(taking.made.size(), 12u);
    }
}

// Where the work allows it, a helper that finds no room for its band leaves it, and the rest of the work, to
// the caller alone, as the other helpers do once their bands in hand are made; the caller's own lack of
// memory is thrown. Otherwise the first is thrown.
TEST(OrderedBands, HelpersShortOfMemoryLeaveTheirBandsToTheOthersWhereTheWorkAllowsIt)
{
    constexpr int count = 60;
    constexpr int helpers = 6;
    std::vector<int> ascending(count);
    std::iota(ascending.begin(), ascending.end(), 0);
    const std::thread::id caller = std::this_thread::get_id();
    const auto shortOnHelpers = [&](OrderedBands work, std::atomic<int>& failures, int failing) {
        work.make = [&failures, failing, caller, make = work.make](int band) {
            // The caller's own calls neither fail nor count. A failing call throws before the
            // inner make, so its band is logged only by whoever makes it later.
            if (std::this_thread::get_id() != caller && failures.fetch_add(1) < failing)
                throw std::bad_alloc();
            make(band);
        };
        return work;
    };
    for (const int failing : {1, 3, helpers}) {
        SCOPED_TRACE(testing::Message() << failing << " helpers run out");
        Record record;
        std::atomic<int> failures = 0;
        OrderedBands work = shortOnHelpers(recorded(record, count, 4), failures, failing);
        work.helpersGiveWayShortOfMemory = true;
        runInOrder(work, helpers);
        EXPECT_EQ(record.taken, ascending);
        std::ranges::sort(record.made);
        EXPECT_EQ(record.made, ascending);
        // Without a helper that really failed, the checks above would prove nothing about giving
        // way.
        EXPECT_GE(failures, 1);
    }
    {
        SCOPED_TRACE("helpers that do not give way");
        Record record;
        std::atomic<int> failures = 0;
        EXPECT_THROW(runInOrder(shortOnHelpers(recorded(record, count, 4), failures, 1), helpers),
                     std::bad_alloc);
    }
    {
        SCOPED_TRACE("the caller alone");
        Record record;
        OrderedBands work = recorded(record, count, 4);
        work.make = [](int) { throw std::bad_alloc(); };
        work.helpersGiveWayShortOfMemory = true;
        EXPECT_THROW(runInOrder(work, helpers, startingOnly(0)), std::bad_alloc);
    }
}
