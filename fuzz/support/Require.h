#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

/// Ends the run as a finding when a promise of the code under test is broken. Active in every build.
inline void require(bool holds, const char* promise)
{
    if (holds)
        return;
    std::fprintf(stderr, "Broken promise: %s\n", promise);
    std::abort();
}

} // namespace fuzz
