/*
 * Sets and reads process-wide figures through Linux calls and /proc, and runs measurements in
 * forked children. A child sends its figures back as raw doubles through a pipe, and its exit
 * status tells the parent whether they count.
 */
#include "support/Process.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <system_error>

namespace bench {

namespace {

// Only negative results are failures, so the 0 that fork answers in the child passes.
void check(int result, const char* call)
{
    if (result < 0)
        throw std::system_error(errno, std::generic_category(), call);
}

/// The life of a child process. Answers its exit status.
int measureInto(int pipe, const std::function<Figures()>& measure)
{
    try {
        const Figures figures = measure();
        check(static_cast<int>(write(pipe, figures.data(), figures.size() * sizeof(double))), "write");
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return EXIT_FAILURE;
    }
}

} // namespace

// Clears processors from the highest number down: of 0 to 7, a count of 2 leaves 0 and 1. The mask
// applies to the calling thread and is inherited by threads it starts later, so call this before
// any workers exist.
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

double megabytesMapped()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        throw std::system_error(errno, std::generic_category(), "/proc/self/statm");
    // The first field is the total size in pages: 25600 pages of 4096 bytes are 100 megabytes.
    unsigned long pages = 0;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    if (!read)
        throw std::runtime_error("/proc/self/statm: no size");
    return double(pages) * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

double processorSeconds()
{
    rusage usage{};
    check(getrusage(RUSAGE_SELF, &usage), "getrusage");
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + double(time.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Figures inOwnProcess(const std::function<Figures()>& measure)
{
    int ends[2];
    check(pipe(ends), "pipe");
    const pid_t child = fork();
    check(child, "fork");
    // _exit skips the exit handlers and the flushing of output buffers copied from the parent,
    // which would otherwise be written twice.
    if (child == 0)
        _exit(measureInto(ends[1], measure));

    // While the parent held this end open, the loop below would never see the end of the pipe.
    close(ends[1]);
    Figures figures;
    for (double figure = 0; read(ends[0], &figure, sizeof figure) == sizeof figure;)
        figures.push_back(figure);
    close(ends[0]);
    int status = 0;
    // Waits only after reading, since a child blocked on a full pipe would never end. The status
    // is also nonzero when a signal killed the child.
    check(waitpid(child, &status, 0), "waitpid");
    if (status != 0)
        throw std::runtime_error("A measurement failed");
    return figures;
}

} // namespace bench
