#include "app/harness/Processes.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>
#include <utility>

// A child that were a copy of this process would find the lock held for good, by a thread that it lacks.
TEST(Processes, AChildWithoutPowersHasNoLockThatAnotherThreadHeldWhenItStarted)
{
    std::mutex lock;
    std::latch held(1);
    std::latch checked(1);
    std::thread holder([&] {
        const std::lock_guard holding(lock);
        held.count_down();
        // Here the lock stays held until the child has run its check; the child's own holder lets it go at
        // once.
        if (!harness::runsAsTheChildOfACheck())
            checked.wait();
    });
    held.wait();
    EXPECT_TRUE(harness::passesWithoutOverridingPermissions([&] { const std::lock_guard taken(lock); }));
    checked.count_down();
    holder.join();
}

namespace {

/// Set for a program that is to hold the fixtures below, which an ordinary run neither lists nor runs.
constexpr char withFixtures[] = "ORVALE_TEST_PROCESS_FIXTURES";

/// Runs tests of this program, fixtures included, in a program of its own, and answers its exit status and
/// what it printed.
std::pair<int, QString> runOnItsOwn(const QString& test, const QStringList& options = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(withFixtures, "1");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(), QStringList{"--gtest_filter=" + test} + options);
    if (!program.waitForFinished(120'000) || program.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromUtf8(program.readAll())};
    return {program.exitCode(), QString::fromUtf8(program.readAll())};
}

constexpr char madeToFail[] = "the check made to fail";

void aCheckMadeToFail()
{
    EXPECT_FALSE(harness::passesWithoutOverridingPermissions([] { ADD_FAILURE() << madeToFail; }));
}

void aCheckThatTheChildNeverReaches()
{
    // The child inherits the variable, and goes the other way.
    constexpr char parentWasHere[] = "ORVALE_TEST_PARENT_WAS_HERE";
    const bool inChild = qEnvironmentVariableIsSet(parentWasHere);
    qputenv(parentWasHere, "1");
    if (!inChild) {
        EXPECT_FALSE(harness::passesWithoutOverridingPermissions([] {}));
    }
}

template <void (*body)()>
class Fixture : public testing::Test {
    void TestBody() override { body(); }
};

template <void (*body)()>
void registerFixture(const char* name)
{
    testing::RegisterTest("ProcessesOnTheirOwn", name, nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new Fixture<body>; });
}

// The children that the fixtures start inherit the variable, and so hold them too.
[[maybe_unused]] const bool fixturesRegistered = [] {
    if (!qEnvironmentVariableIsSet(withFixtures))
        return false;
    registerFixture<aCheckMadeToFail>("ACheckMadeToFail");
    registerFixture<aCheckThatTheChildNeverReaches>("ACheckThatTheChildNeverReaches");
    return true;
}();

} // namespace

TEST(Processes, ACheckRunsEachTimeItsTestRuns)
{
    const auto [status, output] = runOnItsOwn("ProcessesOnTheirOwn.ACheckMadeToFail", {"--gtest_repeat=3"});
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(output.count(madeToFail), 3) << output.toStdString();
}

TEST(Processes, ACheckThatTheChildNeverReachesFails)
{
    const auto [status, output] = runOnItsOwn("ProcessesOnTheirOwn.ACheckThatTheChildNeverReaches");
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("never reached the check")) << output.toStdString();
}

// The test run lists every test of a program, and reads one that the program would not run as skipped: the
// fixtures above are no tests of the run.
TEST(Processes, NoTestOfTheRunIsDisabled)
{
    EXPECT_EQ(testing::UnitTest::GetInstance()->disabled_test_count(), 0);
}
