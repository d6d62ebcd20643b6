#pragma once

#include <sched.h>

/// Runs `work` with this thread, and the threads that it starts, on its first allowed processor alone: work
/// shared out in bands then takes about as long as the one pass that it replaced.
template <typename Work>
auto onOneProcessor(const Work& work)
{
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &all)) {
            CPU_SET(processor, &one);
            break;
        }
    }
    sched_setaffinity(0, sizeof one, &one);
    const auto result = work();
    sched_setaffinity(0, sizeof all, &all);
    return result;
}
