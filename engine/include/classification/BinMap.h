#pragma once

#include "classification/Features.h"
#include "watershed/Watershed.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace classification {

/// The occupied bins of a six-dimensional histogram: a flat hash table over a list of bins.
class BinMap {
public:
    /// Six bytes, channel 0 in the highest.
    using Key = std::uint64_t;
    using Number = std::uint32_t;
    static constexpr Number absent = ~Number{0};

    struct Bin {
        Key key;
        std::uint32_t count = 0;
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
    static Key coarsen(Key key, int bits)
    {
        return key >> bits & (0xFFu >> bits) * Key{0x010101010101};
    }

    std::size_t size() const
    {
        return bins_.size();
    }

    /// Bins are numbered in the order of their creation.
    Bin& operator[](Number number)
    {
        return bins_[number];
    }
    const Bin& operator[](Number number) const
    {
        return bins_[number];
    }

    /// The number of the bin with `key`, or `absent`.
    Number find(Key key) const
    {
        return slots_[slotOf(key)];
    }

    /// Adds `count` to the bin with `key`, creating it if need be.
    void add(Key key, std::uint32_t count)
    {
        Number& slot = slots_[slotOf(key)];
        if (slot != absent) {
            bins_[slot].count += count;
            return;
        }
        bins_.push_back({key, count});
        slot = static_cast<Number>(bins_.size() - 1);
        if (2 * bins_.size() > slots_.size())
            grow();
    }

private:
    static constexpr int initialSlotBits = 8;

    /// Where `key` is, or else where it would go.
    std::size_t slotOf(Key key) const
    {
        std::size_t slot = (key ^ key >> 23) * 0x9E3779B97F4A7C15u >> (64 - slotBits_);
        while (slots_[slot] != absent && bins_[slots_[slot]].key != key)
            slot = (slot + 1) & (slots_.size() - 1);
        return slot;
    }

    void grow();

    std::vector<Bin> bins_;
    int slotBits_ = initialSlotBits;
    std::vector<Number> slots_ = std::vector<Number>(1 << initialSlotBits, absent);
};

} // namespace classification
