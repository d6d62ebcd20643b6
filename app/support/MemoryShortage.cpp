#include "support/MemoryShortage.h"

#include <atomic>

namespace {

std::atomic<unsigned> shortages = 0;

} // namespace

unsigned memoryShortages()
{
    return shortages;
}

void noteMemoryShortage()
{
    ++shortages;
}
