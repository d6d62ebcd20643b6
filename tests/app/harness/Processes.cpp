#include "app/harness/Processes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

bool giveUpOverridingPermissions()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct powers[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capset, &header, powers) == 0;
}

bool passesWithoutOverridingPermissions(const std::function<void()>& check)
{
    std::fflush(nullptr); // or the child prints again what waits in the buffers
    const pid_t child = ::fork();
    if (child == 0) {
        const bool gaveUp = giveUpOverridingPermissions();
        EXPECT_TRUE(gaveUp) << "cannot give up the powers of root";
        if (gaveUp)
            check();
        std::fflush(nullptr);
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace harness
