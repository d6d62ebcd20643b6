#pragma once

// Touching a picture-sized block for the first time, one small page after another, can take longer than the
// work that is then done on it.

#include <cstddef>
#include <memory>
#include <vector>

namespace tarvik::utility {

/// Asks the system to back a new block with huge pages. Does nothing for a small block, or where it cannot.
void adviseHugePages(void* block, std::size_t bytes) noexcept;

template <typename T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&)
    {}

    T* allocate(std::size_t count)
    {
        T* block = std::allocator<T>().allocate(count);
        adviseHugePages(block, count * sizeof(T));
        return block;
    }
    void deallocate(T* block, std::size_t count) { std::allocator<T>().deallocate(block, count); }

    friend bool operator==(HugePageAllocator, HugePageAllocator) { return true; }
};

/// A vector with about as many elements as a picture has pixels.
template <typename T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;

} // namespace tarvik::utility
