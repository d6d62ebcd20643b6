#include "support/StartUp.h"

#include <atomic>

namespace {

// Constant, so that they hold before anything is constructed: the C library allocates before then.
constinit std::atomic<bool> ended{false};
constinit std::atomic<int> outside{0};

} // namespace

bool startUpLasts()
{
    return !ended.load(std::memory_order_acquire) && outside.load(std::memory_order_acquire) == 0;
}

void endStartUp()
{
    ended.store(true, std::memory_order_release);
}

OutsideStartUp::OutsideStartUp()
{
    outside.fetch_add(1, std::memory_order_acq_rel);
}

OutsideStartUp::~OutsideStartUp()
{
    outside.fetch_sub(1, std::memory_order_acq_rel);
}
