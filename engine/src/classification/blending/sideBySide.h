#pragma once

#include "utility/Threads.h"
#include "utility/Utility.h"

#include <algorithm>
#include <vector>

namespace classification {

/// Takes `count` jobs forward side by side, a step of each at a time, on up to `workers` threads, and
/// reports the share done of the job furthest behind between one round of steps and the next: the rounds go
/// on until it is done, so it is the one whose share follows the time. `step(index)` takes job `index` one
/// step further and answers the share of it that is done, 1 once it has finished; it is not called again
/// then. The reports come from the calling thread alone and depend only on the steps, so that they are the
/// same whatever the number of threads; a cancel waits at most for the longest step of a round.
template <typename Step>
void stepSideBySide(int count, Step step, Progress progress, int workers)
{
    std::vector<float> done(count, 0.0f);
    const auto finished = [](float share) { return share >= 1; };
    while (!std::ranges::all_of(done, finished)) {
        threads::parallelFor(
            count,
            [&](int index) {
                if (!finished(done[index]))
                    done[index] = std::min(step(index), 1.0f);
            },
            {}, workers);
        progress.report(std::ranges::min(done));
    }
}

} // namespace classification
