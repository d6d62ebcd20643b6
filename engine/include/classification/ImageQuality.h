#pragma once

#include "utility/Utility.h"

#include <cstdint>

namespace classification {

/// How strongly the horizontal colour differences of `image` repeat at a regular spacing, as they do after
/// block compression: 0 hardly, 1 somewhat, 2 clearly. An image of 70 columns or fewer counts as 2.
int estimateImageQuality(const ColourArray<std::uint8_t>& image);

} // namespace classification
