#pragma once

#include "classification/Features.h"
#include "watershed/Watershed.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace classification {

/// The occupied bins of a six-dimensional histogram, in a flat hash table.
///
/// The table of a photograph is far larger than the processor's caches. Whoever knows several keys in advance
/// should prefetch() them, so that their waits for memory overlap.
class BinMap {
public:
    /// Six bytes, channel 0 in the highest.
    using Key = std::uint64_t;
    using Slot = std::uint32_t;

    struct Bin {
        Key key = 0;
        std::uint32_t count = 0; ///< 0 in a free slot.
        int label = watershed::unlabelled;
    };

    static Key keyOf(const Feature& feature)
    {
        Key key = 0;
#pragma GCC unroll 6
        for (int channel = 0; channel < featureChannels; ++channel)
            key = key << 8 | feature[channel];
        return key;
    }

    /// `key` with each of its bytes shifted right by `bits`.
    static Key coarsen(Key key, int bits) { return (key >> bits) & ((0xFFu >> bits) * Key{0x010101010101}); }

    /// Holds `expectedBins` without growing.
    explicit BinMap(std::size_t expectedBins = 0) : slots_(std::max(expectedBins * 3 / 2, minSlots)) {}

    std::size_t size() const { return size_; }
    Slot slotCount() const { return static_cast<Slot>(slots_.size()); }
    Bin& operator[](Slot slot) { return slots_[slot]; }
    const Bin& operator[](Slot slot) const { return slots_[slot]; }

    // Inlined by force: GCC takes a function that only prefetches for one without effect, and drops the call.
    [[gnu::always_inline]] void prefetch(Key key) const { __builtin_prefetch(&slots_[homeOf(key)]); }

    /// The slot of the bin with `key`; a free one if there is no such bin.
    Slot find(Key key) const
    {
        Slot slot = homeOf(key);
        while (slots_[slot].key != key && slots_[slot].count != 0)
            slot = slot + 1 == slotCount() ? 0 : slot + 1;
        return slot;
    }

    /// Adds the count of each of `bins` to the bin with its key, creating that if need be.
    void add(std::span<const Bin> bins);

private:
    static constexpr std::size_t minSlots = 256;

    /// Ascends with the hash whatever the table's size, so that growing goes through memory in order.
    Slot homeOf(Key key) const
    {
        const std::uint64_t hash = ((key ^ (key >> 23)) * 0x9E3779B97F4A7C15u) >> 32;
        return static_cast<Slot>((hash * slots_.size()) >> 32);
    }

    void grow();

    LargeVector<Bin> slots_;
    std::size_t size_ = 0;
};

} // namespace classification
