#include "app/harness/Processes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <linux/capability.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace harness {

namespace {

/// In a child, what the earlier calls of `passesWithoutOverridingPermissions` in its test answered in the
/// parent, one digit each; the call after them is the one to run.
constexpr char ChildVariable[] = "ORVALE_TEST_CHECK_WITHOUT_POWERS";

/// The answers so far within the test that is running.
std::string& answersInThisTest()
{
    static const testing::TestInfo* test = nullptr;
    static std::string answers;
    const testing::TestInfo* current = testing::UnitTest::GetInstance()->current_test_info();
    if (current != test) {
        test = current;
        answers.clear();
    }
    return answers;
}

[[noreturn]] void runAsChild(const std::function<void()>& check)
{
    const bool gaveUp = giveUpOverridingPermissions();
    EXPECT_TRUE(gaveUp) << "cannot give up the powers of root";
    if (gaveUp)
        check();
    std::fflush(nullptr);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
}

/// Starts this program again for the current test alone, and answers its exit status, or -1.
int runChild(const std::string& earlierAnswers)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string brief = "--gtest_brief=1";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string program = "/proc/self/exe";
    std::vector<char*> arguments{program.data(), filter.data(), brief.data(), disabled.data(), nullptr};

    std::string which = std::string(ChildVariable) + "=" + earlierAnswers;
    std::vector<char*> environment{which.data()};
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    environment.push_back(nullptr);

    std::fflush(nullptr); // or the child's lines come before ours
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.data(), environment.data()) != 0)
        return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

bool giveUpOverridingPermissions()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct powers[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capset, &header, powers) == 0;
}

bool passesWithoutOverridingPermissions(const std::function<void()>& check)
{
    std::string& answers = answersInThisTest();
    if (const char* earlier = std::getenv(ChildVariable)) {
        const std::string parentsAnswers = earlier;
        if (answers.size() == parentsAnswers.size())
            runAsChild(check);
        // Another child's, which answered this in the parent.
        const bool passed = parentsAnswers.at(answers.size()) == '1';
        answers += passed ? '1' : '0';
        return passed;
    }
    const bool passed = runChild(answers) == 0;
    answers += passed ? '1' : '0';
    return passed;
}

} // namespace harness
