#pragma once

#include "classification/Features.h"
#include "utility/Utility.h"

#include <cstddef>
#include <cstdint>

namespace classification {

/// The occupied bins of a six-dimensional histogram, by ascending key.
///
/// A photograph has far more of them than fit in the processor's caches. In this order, though, the
/// neighbours of one bin after another are found by walking through memory.
struct ColourBins {
    /// Six bytes, channel 0 in the highest.
    using Key = std::uint64_t;
    using Index = std::uint32_t;

    std::size_t size() const { return keys.size(); }

    LargeVector<Key> keys;
    LargeVector<std::uint32_t> counts;
};

/// One bin for each distinct feature. `binOfPixel` becomes the bin of every pixel, row by row.
ColourBins histogram(const FeatureArray& features, LargeVector<ColourBins::Index>& binOfPixel,
                     Progress progress);

/// Drops the lowest bit of every channel. `binOfFiner` becomes the bin that each of `finer` falls into.
ColourBins subsample(const ColourBins& finer, LargeVector<ColourBins::Index>& binOfFiner, Progress progress);

} // namespace classification
