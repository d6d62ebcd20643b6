#pragma once

#include "utility/Utility.h"

namespace morphology {

/// Opens every class of `partition` by `radius` pixels inside `domain`, in place: bands, spurs and islands
/// too thin to hold a pixel that deep pass to the classes around them, and corners are rounded.
///
/// The array must reach two pixels beyond `domain`. All that lies outside `domain` is overwritten with the
/// nearest pixel inside, as it was before the smoothing.
void smoothPaddedPartition(ByteArray partition, const Rect& domain, float radius);

} // namespace morphology
