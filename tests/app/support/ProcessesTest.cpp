#include "app/harness/Processes.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <mutex>
#include <thread>
#include <utility>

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

namespace {

/// Runs tests of this program in a program of its own, and answers its exit status and what it printed.
std::pair<int, QString> runOnItsOwn(const QString& test, const QStringList& options = {})
{
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  QStringList{"--gtest_filter=" + test, "--gtest_also_run_disabled_tests"} + options);
    if (!program.waitForFinished(120'000) || program.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromUtf8(program.readAll())};
    return {program.exitCode(), QString::fromUtf8(program.readAll())};
}

constexpr char madeToFail[] = "the check made to fail";

} // namespace

// The tests named DISABLED_ run only on their own, for the tests after them.

TEST(ProcessesOnTheirOwn, DISABLED_ACheckMadeToFail)
{
    EXPECT_FALSE(harness::passesWithoutOverridingPermissions([] { ADD_FAILURE() << madeToFail; }));
}

TEST(ProcessesOnTheirOwn, DISABLED_ACheckThatTheChildNeverReaches)
{
    // The child inherits the variable, and goes the other way.
    constexpr char parentWasHere[] = "ORVALE_TEST_PARENT_WAS_HERE";
    const bool inChild = qEnvironmentVariableIsSet(parentWasHere);
    qputenv(parentWasHere, "1");
    if (!inChild) {
        EXPECT_FALSE(harness::passesWithoutOverridingPermissions([] {}));
    }
}

TEST(Processes, ACheckRunsEachTimeItsTestRuns)
{
    const auto [status, output] =
        runOnItsOwn("ProcessesOnTheirOwn.DISABLED_ACheckMadeToFail", {"--gtest_repeat=3"});
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(output.count(madeToFail), 3) << output.toStdString();
}

TEST(Processes, ACheckThatTheChildNeverReachesFails)
{
    const auto [status, output] = runOnItsOwn("ProcessesOnTheirOwn.DISABLED_ACheckThatTheChildNeverReaches");
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("never reached the check")) << output.toStdString();
}
