/*
 * Sums counts by key in a table of slots where a count of 0 marks a free one.
 */
#include "classification/BinMap.h"

#include <utility>

namespace classification {

void BinMap::add(std::span<const Bin> bins)
{
    constexpr std::size_t lookAhead = 16;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        if (i + lookAhead < bins.size())
            prefetch(bins[i + lookAhead].key);
        Bin& bin = slots_[find(bins[i].key)];
        // Must come before the addition, while 0 still tells a new key.
        size_ += bin.count == 0;
        bin.key = bins[i].key;
        bin.count += bins[i].count;
        // Over two thirds full: of 16 slots, the 11th key triggers it, 33 > 32.
        if (3 * size_ > 2 * slots_.size())
            grow();
    }
}

void BinMap::grow()
{
    const LargeVector<Bin> old = std::exchange(slots_, LargeVector<Bin>(2 * slots_.size()));
    for (const Bin& bin : old) {
        // Placed anew in the doubled table; `size_` stays, as the keys are the same.
        if (bin.count != 0)
            slots_[find(bin.key)] = bin;
    }
}

} // namespace classification
