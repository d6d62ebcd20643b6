#include "image/LookAhead.h"

#include <atomic>

#include <unistd.h>

namespace {

// A stretch counts itself running before it says that it began, and notes where it leaves the descriptor
// and says that it ended before it stops counting itself: whoever reads the changes, whether one runs and
// where the latest left the descriptor, then the descriptor, then the changes again, and finds the changes
// the same and none running, saw no stretch at work, and knows where the latest left off.
std::atomic<unsigned> changeCount = 0;
std::atomic<int> depth = 0;
std::atomic<int> watched = -1;
std::atomic<qint64> left = -1;

qint64 offsetOfWatched()
{
    const int descriptor = watched;
    return descriptor >= 0 ? ::lseek(descriptor, 0, SEEK_CUR) : -1;
}

} // namespace

LookAhead::LookAhead() : found_(offsetOfWatched())
{
    ++depth;
    ++changeCount;
}

LookAhead::~LookAhead()
{
    if (const qint64 leaves = offsetOfWatched(); leaves != found_)
        left = leaves;
    ++changeCount;
    --depth;
}

void LookAhead::watch(int descriptor)
{
    watched = descriptor;
    left = -1;
}

unsigned LookAhead::changes()
{
    return changeCount;
}

bool LookAhead::running()
{
    return depth > 0;
}

qint64 LookAhead::leftAt()
{
    return left;
}
