#pragma once

namespace bench {

/// Confines the process to at most `count` of its processors. The engine starts one worker for each.
void limitProcessors(int count);

/// The most memory that the process has had resident so far.
double peakMegabytes();

} // namespace bench
