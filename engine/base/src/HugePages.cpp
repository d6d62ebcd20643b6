/*
 * Maps large blocks straight from the system, starting on a huge page boundary, and leaves smaller
 * ones to the ordinary heap. The size alone tells which way a block came, so it must be freed with
 * the size it was allocated with. The arena draws on the same resource under a lock.
 */
#include "utility/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tarvik::utility {

namespace {

std::size_t wholePages(std::size_t bytes)
{
    // Rounds up: 0 stays 0, and 2 MiB + 1 becomes 4 MiB.
    return (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
}

class LargeBlocks final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        if (!deservesHugePages(bytes))
            return std::pmr::new_delete_resource()->allocate(bytes, alignment);
        // Straight from the system, which has it back as soon as it is freed.
        void* start = mmap(nullptr, wholePages(bytes) + hugePageSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
            throw std::bad_alloc();
        // The system aligns a mapping to small pages only, hence the extra huge page, cut off
        // again at both ends. A start 0.5 MiB past a boundary gives a lead of 1.5 MiB and leaves
        // 0.5 MiB to unmap behind the block.
        const std::size_t lead = placeOnHugePages(start, bytes);
        if (lead > 0)
            munmap(start, lead);
        std::byte* block = static_cast<std::byte*>(start) + lead;
        munmap(block + wholePages(bytes), hugePageSize - lead);
        return block;
    }

    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override
    {
        if (deservesHugePages(bytes))
            munmap(block, wholePages(bytes));
        else
            std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    }

    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

} // namespace

bool deservesHugePages([[maybe_unused]] std::size_t bytes) noexcept
{
#if defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
    return bytes >= hugePageSize / 5;
#else
    return false; // The room to spare around a block would hide overruns from the sanitizer.
#endif
}

std::size_t placeOnHugePages(void* block, [[maybe_unused]] std::size_t bytes) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::size_t lead = wholePages(address) - address;
#ifdef MADV_HUGEPAGE
    // Only a hint: if it is refused, the block works with small pages.
    madvise(static_cast<std::byte*>(block) + lead, wholePages(bytes), MADV_HUGEPAGE);
#endif
    return lead;
}

std::pmr::memory_resource* largeBlocks() noexcept
{
    // Never destroyed: a session may outlive the static objects.
    alignas(LargeBlocks) static std::byte storage[sizeof(LargeBlocks)];
    static LargeBlocks* const resource = new (storage) LargeBlocks;
    return resource;
}

void* Arena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    // A monotonic_buffer_resource does no locking of its own.
    const std::lock_guard lock(mutex_);
    return blocks_.allocate(bytes, alignment);
}

} // namespace tarvik::utility
