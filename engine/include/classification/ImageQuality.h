#pragma once

#include "utility/Utility.h"

#include <cstdint>

namespace classification {

/// The compression-quality class of an image: 0, 1 or 2.
int estimateImageQuality(const ColourArray<std::uint8_t>& image);

} // namespace classification
