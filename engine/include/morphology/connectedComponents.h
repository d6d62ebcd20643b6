#pragma once

#include "utility/Utility.h"

namespace morphology {

/// Hands out consecutive region labels.
struct ArrayLabels {
    int count = 0; ///< The next label.
};

/// Gives every pixel of `output` the label of its 4-connected region of equal `input` values. Regions take
/// their labels from `labels` in the order in which a raster scan first meets them. `input` must cover
/// `output`; what lies beyond `output` joins nothing.
void connectedComponents(IntArray output, const IntArray& input, ArrayLabels& labels, Progress progress = {});

} // namespace morphology
