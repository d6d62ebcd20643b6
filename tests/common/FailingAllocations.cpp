#include "common/FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed = false;
std::atomic<bool> keepsFailing = false;
std::atomic<long> untilFailure = 0;
thread_local bool starved = false;

void* allocate(std::size_t size) noexcept
{
    if (starved)
        return nullptr;
    if (!armed)
        return std::malloc(size);
    const long left = untilFailure--;
    return left == 0 || (left < 0 && keepsFailing) ? nullptr : std::malloc(size);
}

} // namespace

FailingAllocation::FailingAllocation(long number, Extent extent)
{
    keepsFailing = extent == AndAllLaterOnes;
    untilFailure = number;
    armed = true;
}

FailingAllocation::~FailingAllocation()
{
    armed = false;
}

bool FailingAllocation::happened() const
{
    return untilFailure < 0;
}

StarvedThread::StarvedThread()
{
    starved = true;
}

StarvedThread::~StarvedThread()
{
    starved = false;
}

// The sanitizers bring their own version of each of these, so all have to be replaced together.
// clang-format off
void* operator new(std::size_t size) { void* block = allocate(size); return block ? block : throw std::bad_alloc(); }
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
// clang-format on
