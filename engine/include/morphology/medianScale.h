#pragma once

// Reduces an image by a power of two. Each channel of a destination pixel, alpha included, is the median of
// the block of source pixels that it stands for: the mean of the two middle values, rounded down.
//
// Where the source is no whole number of blocks, the destination's last row and column come from the
// source's last rows and columns. The destination must hold every whole block; pixels of it that no block
// reaches keep their values. Both arrays are counted from their first element, whatever their indices.
// A source smaller than one block throws the text "Image too small" before anything is written.

#include "utility/Utility.h"

#include <cstdint>

namespace morphology {

using ScaledPixel = blitz::TinyVector<std::uint8_t, 4>;

/// Reduces by 2 to the power of `Octaves`, which is 0 to 3. With 0 it copies as much as the destination
/// holds.
template <unsigned Octaves>
void medianScaleImage(Array2<ScaledPixel> destination, Array2<ScaledPixel> source);

/// Blocks of 4 x 4 without their corner pixels.
inline void medianScaleImage2Oct(Array2<ScaledPixel> destination, Array2<ScaledPixel> source)
{
    medianScaleImage<2>(destination, source);
}

/// Blocks of 8 x 8 without the three pixels at each corner.
inline void medianScaleImage3Oct(Array2<ScaledPixel> destination, Array2<ScaledPixel> source)
{
    medianScaleImage<3>(destination, source);
}

} // namespace morphology
