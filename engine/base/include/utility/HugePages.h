#pragma once

// Touching a picture-sized block for the first time, one small page after another, can take longer than the
// work that is then done on it. In a virtual machine it can take many times longer.

#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <new>
#include <vector>

namespace tarvik::utility {

inline constexpr std::size_t hugePageSize = 2 << 20;

/// Whether a block is large enough to be given whole huge pages.
bool deservesHugePages(std::size_t bytes) noexcept;

/// Asks the system to use huge pages for the `bytes` from the first page boundary in `block` on, and returns
/// how far in that boundary lies. The block must reach to the end of the last of those pages.
std::size_t placeOnHugePages(void* block, std::size_t bytes) noexcept;

/// The ordinary heap, but for the blocks that deserve huge pages.
std::pmr::memory_resource* largeBlocks() noexcept;

template <typename T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&)
    {}

    T* allocate(std::size_t count) { return static_cast<T*>(largeBlocks()->allocate(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) { largeBlocks()->deallocate(block, count * sizeof(T)); }

    /// Leaves a number uninitialised.
    template <typename U>
    void construct(U* element)
    {
        ::new (element) U;
    }

    friend bool operator==(HugePageAllocator, HugePageAllocator) { return true; }
};

/// A vector with about as many elements as a picture has pixels. As in an array, numbers are not initialised
/// unless a value is given.
template <typename T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;

/// Packs many small blocks, which all live as long as it does, into a few large ones. Any thread may use it.
class Arena final : public std::pmr::memory_resource {
private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

    std::mutex mutex_;
    std::pmr::monotonic_buffer_resource blocks_{largeBlocks()};
};

} // namespace tarvik::utility
