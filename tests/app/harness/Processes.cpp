#include "app/harness/Processes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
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

/// The C library's settings, which a program reads as it starts.
constexpr const char* Tunables = "GLIBC_TUNABLES";

/// In a child, what the earlier calls of `passesWithoutOverridingPermissions` in its test answered in the
/// parent, one digit each; the call after them is the one to run.
constexpr char ChildVariable[] = "ORVALE_TEST_CHECK_WITHOUT_POWERS";

/// How a child that reached its call ends. A test program that ends in its own way, having run its test to
/// the end, never ran the check.
enum ChildStatus { CheckPassed = 64, CheckFailed = 65 };

/// Forgets the answers of a test as it ends, so that it begins afresh when it runs again, as under
/// `--gtest_repeat`.
class AnswersOfOneTest : public testing::EmptyTestEventListener {
public:
    static std::string& current()
    {
        static AnswersOfOneTest* const listener = [] {
            auto* created = new AnswersOfOneTest;
            testing::UnitTest::GetInstance()->listeners().Append(created); // which owns it
            return created;
        }();
        return listener->answers_;
    }

private:
    void OnTestEnd(const testing::TestInfo&) override { answers_.clear(); }

    std::string answers_;
};

[[noreturn]] void runAsChild(const std::function<void()>& check)
{
    const bool gaveUp = giveUpOverridingPermissions();
    EXPECT_TRUE(gaveUp) << "cannot give up the powers of root";
    if (gaveUp)
        check();
    std::fflush(nullptr);
    ::_exit(testing::Test::HasFailure() ? CheckFailed : CheckPassed);
}

/// Starts this program again for the current test alone, and answers its exit status, or -1.
int runChild(const std::string& earlierAnswers)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string brief = "--gtest_brief=1";
    std::string program = "/proc/self/exe";
    std::vector<char*> arguments{program.data(), filter.data(), brief.data(), nullptr};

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
    std::string& answers = AnswersOfOneTest::current();
    if (const char* earlier = std::getenv(ChildVariable)) {
        const std::string parentsAnswers = earlier;
        if (answers.size() == parentsAnswers.size())
            runAsChild(check);
        // Another child's, which answered this in the parent.
        const bool passed = parentsAnswers.at(answers.size()) == '1';
        answers += passed ? '1' : '0';
        return passed;
    }
    const int status = runChild(answers);
    if (status != CheckPassed && status != CheckFailed) {
        std::printf("The child for call %zu of this test ended with %d, not at the end of its check: it "
                    "never reached the check, or the check ended it.\n",
                    answers.size() + 1, status);
        std::fflush(stdout);
    }
    const bool passed = status == CheckPassed;
    answers += passed ? '1' : '0';
    return passed;
}

bool runsAsTheChildOfACheck()
{
    return std::getenv(ChildVariable) != nullptr;
}

void capAddressSpace(rlim_t allowance)
{
    std::ifstream status("/proc/self/status");
    rlim_t size = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:"))
            size = rlim_t(std::stoll(line.substr(std::strlen("VmSize:")))) * 1024;
    }
    const rlimit limit{size + allowance, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
}

void liftAddressSpaceCap()
{
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &none);
}

void leaveDescriptorsFree(int count)
{
    // Low enough that filling it costs little, and high enough above what a test's run holds open.
    constexpr rlim_t fewFiles = 256;
    const rlimit limit{fewFiles, fewFiles};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0) << std::strerror(errno);
    static std::vector<int> filled;
    for (const int descriptor : filled)
        ::close(descriptor);
    filled.clear();
    for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filled.push_back(descriptor);
    ASSERT_EQ(errno, EMFILE);
    ASSERT_GE(int(filled.size()), count);
    for (int freed = 0; freed < count; ++freed) {
        ::close(filled.back());
        filled.pop_back();
    }
}

EnvironmentVariable::EnvironmentVariable(const char* name) : name_(name)
{
    if (const char* value = std::getenv(name))
        before_ = value;
}

EnvironmentVariable::~EnvironmentVariable()
{
    if (before_)
        set(*before_);
    else
        unset();
}

void EnvironmentVariable::set(const std::string& value) const
{
    setenv(name_, value.c_str(), 1);
}

void EnvironmentVariable::unset() const
{
    unsetenv(name_);
}

OneArenaInFreshChildren::OneArenaInFreshChildren() : tunables_(Tunables)
{
    tunables_.set("glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=131072");
}

FreedRoomComesBackInFreshChildren::FreedRoomComesBackInFreshChildren() : options_("ASAN_OPTIONS")
{
#if defined(__SANITIZE_ADDRESS__)
    options_.set((options_.before() ? *options_.before() + ":" : std::string()) + "quarantine_size_mb=0");
#endif
}

} // namespace harness
