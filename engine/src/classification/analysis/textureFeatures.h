#pragma once

#include "classification/Features.h"
#include "utility/Utility.h"

#include <cstdint>

namespace classification {

struct TextureSettings {
    int size; ///< Details up to so many pixels across are taken out; 0 leaves the colours as they are.
    float rankFraction; ///< The low percentile; the high one is 1 minus this.
    int maxBits;        ///< The bits kept of each colour, 0..8. Unused at size 0.
};

/// The features of every pixel, with a disk of diameter size + 1 as the element. Runs on worker threads,
/// and reports to `progress` from whichever takes the next piece of work.
FeatureArray rankFeatures(const ColourArray<std::uint8_t>& image, const TextureSettings& settings,
                          Progress progress = {});

/// A cheaper kind that filters along rows and along columns instead of over a disk, and so keeps thin lines.
FeatureArray rankFeaturesSeparable(const ColourArray<std::uint8_t>& image, const TextureSettings& settings);

} // namespace classification
