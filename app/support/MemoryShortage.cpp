#include "support/MemoryShortage.h"

#include <atomic>
#include <cstdlib>
#include <limits>

namespace {

std::atomic<unsigned> shortages = 0;

/// What a box and the painting of the next frame take.
constexpr std::size_t RoomToTellIt = std::size_t(2) << 20;

} // namespace

unsigned memoryShortages()
{
    return shortages;
}

void noteMemoryShortage()
{
    ++shortages;
}

bool leavesRoomBeside(std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - RoomToTellIt)
        return false;
    void* volatile probe = std::malloc(RoomToTellIt + bytes);
    if (!probe)
        return false;
    std::free(probe);
    return true;
}
