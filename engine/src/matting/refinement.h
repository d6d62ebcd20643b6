#pragma once

// Smooths the colours that the fit chose, which jump from one pixel to the next.

#include "classification/blending/RegionSampler.h"
#include "utility/Utility.h"

namespace tarvik::matting {

/// An estimate of the foreground, or of the background, for each output pixel of a region.
template <typename T>
using ColourMap = Array2<Vec<T, 3>>;

/// Turns a map that is non-zero at the pixels whose refined estimates will be read into one that is non-zero
/// wherever the unrefined estimates bear on those. Elsewhere nothing needs to be fitted.
ByteArray refinementInputs(const ByteArray& read, const classification::RegionSampler& region,
                           Progress progress = {});

/// Takes the 3 x 3 median of each channel of both maps. Before that, a Keep pixel next to one of another
/// class borrows its background estimate, since its own says nothing. The results hold only for the pixels
/// from which `inputs` was derived.
template <typename T>
void refineMaps(ColourMap<T>& fgMap, ColourMap<T>& bgMap, const classification::RegionSampler& region,
                const ByteArray& inputs, Progress progress);

} // namespace tarvik::matting
