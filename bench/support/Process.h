#pragma once

#include <functional>
#include <vector>

namespace bench {

/// Confines the process to at most `count` of its processors. The engine starts one worker for each.
void limitProcessors(int count);

/// The most memory that the process has had resident so far.
double peakMegabytes();

/// The address space that the process holds now, which is what a cap on it limits; not the peak.
double megabytesMapped();

/// The processor time that the process has used so far, over all its threads, theirs that have ended too.
double processorSeconds();

using Figures = std::vector<double>;

/// Runs `measure` in a child process, so that it starts with fresh memory and has a peak of its own.
/// Throws std::runtime_error when it fails.
Figures inOwnProcess(const std::function<Figures()>& measure);

} // namespace bench
