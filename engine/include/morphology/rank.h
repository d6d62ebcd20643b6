#pragma once

// Percentile filters over a flat structuring element of any shape.
//
// The element's index box is its set of offsets, and its non-zero entries are the members. Percentile 0 is
// the minimum and 1 the maximum; one that falls between two members' values is interpolated, halves rounding
// up. Values are clamped to lo..hi and percentiles to 0..1. An element without members gives 0.
//
// Only the pixels at which the whole element lies inside the input are written. That rectangle is returned,
// and the output must cover it without overlapping the input in memory. Arrays may have any strides, so one
// channel of a colour array will do. Progress is reported after each row that is a multiple of 256.
// Large images are shared among the engine's workers.

#include "utility/Utility.h"

#include <cstdint>

namespace morphology {

/// Channel k of output(p) becomes percentile k of the values input(p + e) over the members e.
/// For 8-bit values, with N = 1 or 2.
template <typename T, int N>
Rect rankCorrelate(Array2<blitz::TinyVector<T, N>> output, const Array2<T>& input, const IntArray& element,
                   const blitz::TinyVector<float, N>& percentiles, int lo, int hi, Progress progress = {});

/// output(p) becomes the percentile of the values input(p - e) over the members e.
/// For 8-bit and 16-bit values.
template <typename T>
Rect rankConvolve(Array2<T> output, const Array2<T>& input, const IntArray& element, float percentile, int lo,
                  int hi, Progress progress = {});

} // namespace morphology
