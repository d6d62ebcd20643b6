/*
 * Replaces the program's global `operator new` and `operator delete`, so that tests can make
 * chosen allocations fail and count the bytes still in use. The forms of new lead to `allocate`,
 * which asks `fails` before it turns to the C heap; the deletes lead to `release`.
 * `FailingAllocation` steers through atomics shared by all threads, so only one may live at a
 * time, while `StarvedThread` sets a flag of its own thread.
 */
#include "common/FailingAllocations.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<bool> armed = false;
std::atomic<bool> keepsFailing = false;
std::atomic<long> untilFailure = 0;
thread_local bool starved = false;
std::atomic<std::size_t> bytesInUse = 0;

bool fails() noexcept
{
    // Comes before the countdown, so a starved thread's failures use up no numbers.
    if (starved)
        return true;
    if (!armed)
        return false;
    // The atomic decrement gives each allocation its own number, so just one of them sees 0. From
    // 2, the calls see 2, 1 and 0: the third fails, and later ones see negative numbers.
    const long left = untilFailure--;
    return left == 0 || (left < 0 && keepsFailing);
}

// Counts the usable size, not the size asked for, because `release` may get nothing but the
// pointer and has to subtract the same amount.
void* counted(void* block) noexcept
{
    if (block)
        bytesInUse.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
    return block;
}

void release(void* block) noexcept
{
    if (block)
        bytesInUse.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

void* allocate(std::size_t size) noexcept
{
    return fails() ? nullptr : counted(std::malloc(size));
}

/// For the blocks that the pooled and monotonic memory resources ask for, which come with an alignment.
void* allocate(std::size_t size, std::align_val_t alignment) noexcept
{
    // `aligned_alloc` is given a multiple of the alignment: 100 bytes aligned to 64 become (100 +
    // 63) / 64 * 64 = 128.
    const auto align = std::max(std::size_t(alignment), sizeof(void*));
    return fails() ? nullptr : counted(std::aligned_alloc(align, (size + align - 1) / align * align));
}

} // namespace

FailingAllocation::FailingAllocation(long number, Extent extent)
{
    keepsFailing = extent == AndAllLaterOnes;
    untilFailure = number;
    // Armed last, so that no thread counts down from an old number.
    armed = true;
}

FailingAllocation::~FailingAllocation()
{
    armed = false;
}

bool FailingAllocation::happened() const
{
    // The failing call itself takes the count from 0 to -1.
    return untilFailure < 0;
}

std::size_t allocatedBytes()
{
    return bytesInUse.load();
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
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void* operator new(std::size_t size, std::align_val_t alignment) { void* block = allocate(size, alignment); return block ? block : throw std::bad_alloc(); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocate(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocate(size, alignment); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
// clang-format on
