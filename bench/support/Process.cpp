#include "support/Process.h"

#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <system_error>

namespace bench {

namespace {

void check(int result, const char* call)
{
    if (result != 0)
        throw std::system_error(errno, std::generic_category(), call);
}

} // namespace

void limitProcessors(int count)
{
    cpu_set_t allowed;
    check(sched_getaffinity(0, sizeof allowed, &allowed), "sched_getaffinity");
    for (int cpu = CPU_SETSIZE - 1; CPU_COUNT(&allowed) > count; --cpu)
        CPU_CLR(cpu, &allowed);
    check(sched_setaffinity(0, sizeof allowed, &allowed), "sched_setaffinity");
}

double peakMegabytes()
{
    rusage usage{};
    check(getrusage(RUSAGE_SELF, &usage), "getrusage");
    constexpr double kilobytesPerMegabyte = 1024;
    return double(usage.ru_maxrss) / kilobytesPerMegabyte;
}

} // namespace bench
