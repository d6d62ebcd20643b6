#include "app/harness/Processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <mutex>
#include <thread>

// A child that were a copy of this process would find the lock held for good, by a thread that it lacks.
TEST(Processes, AChildWithoutPowersHasNoLockThatAnotherThreadHeldWhenItStarted)
{
    std::mutex lock;
    std::latch held(1);
    std::thread holder([&] {
        const std::lock_guard holding(lock);
        held.count_down();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    held.wait();
    EXPECT_TRUE(harness::passesWithoutOverridingPermissions([&] { const std::lock_guard taken(lock); }));
    holder.join();
}
