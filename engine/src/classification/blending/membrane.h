#pragma once

#include "morphology/Chamfer.h"
#include "utility/Utility.h"

#include <cstdint>

namespace classification {

/// A plausible colour of the class `wanted` for every pixel of `status`, which `colours` must cover.
/// Each pixel takes the colour of the nearest pixel of the class; then the pending ones are relaxed like a
/// membrane between those, in 1 to 100 sweeps for an `amount` of 0 to 1.
morphology::ColourField fitMembraneColours(const ByteArray& status, const ColourArray<std::uint8_t>& colours,
                                           std::uint8_t wanted, float amount);

} // namespace classification
