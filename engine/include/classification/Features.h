#pragma once

#include "utility/Utility.h"

#include <cstdint>

namespace classification {

inline constexpr int featureChannels = 6;

/// A pixel's colour with its fine texture taken out: the rank openings of red, green and blue, then their
/// rank closings.
using Feature = blitz::TinyVector<std::uint8_t, featureChannels>;
using FeatureArray = Array2<Feature>;

} // namespace classification
