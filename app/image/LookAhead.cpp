#include "image/LookAhead.h"

#include <atomic>

namespace {

// A stretch counts itself running before it says that it began, and says that it ended before it stops
// counting itself: whoever reads the changes, then whether one runs, then the descriptor, then the changes
// again, and finds the changes the same and none running, saw no stretch at work.
std::atomic<unsigned> changeCount = 0;
std::atomic<int> depth = 0;

} // namespace

LookAhead::LookAhead()
{
    ++depth;
    ++changeCount;
}

LookAhead::~LookAhead()
{
    ++changeCount;
    --depth;
}

unsigned LookAhead::changes()
{
    return changeCount;
}

bool LookAhead::running()
{
    return depth > 0;
}
