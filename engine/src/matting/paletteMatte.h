#pragma once

// Matting by colour palettes, for hair and other places where object and background mix finely.

#include "classification/Blending.h"
#include "utility/Utility.h"

namespace tarvik::matting {

/// Renders the pending pixels of the working rectangle `bounds` of the status map `mask`. For each mixed one
/// it chooses, from the Keep and the Delete pixels that carry the region mark, the two colours that best
/// explain it; the pixel's place between them gives its opacity. `out` and `colours` cover the same rectangle
/// of the output. Pixels whose source is not opaque are left alone. Of `params` it reads `choices1` and
/// `choices2`.
///
/// The search goes by colour alone and widens to the whole region, so background that resembles any of its
/// Keep colours comes out opaque. A tight region avoids that.
///
/// Returns PxOk, or PxRefused, with nothing written, when the region lacks Keep or Delete pixels.
template <int N>
int paletteMatte(classification::PixelArray<N> out, const classification::PixelArray<N>& colours,
                 const ByteArray& mask, const Rect& bounds, const classification::OutputScale& scale,
                 const classification::BlendParams& params, Progress progress);

} // namespace tarvik::matting

namespace classification {

/// paletteMatte() for 8-bit colours, for callers that have a second picture at hand, which it has no use for.
inline int matteRegionByPalettes(PixelArray<1> output, const PixelArray<1>& colours, const PixelArray<1>&,
                                 const ByteArray& mask, const Rect& bounds, const OutputScale& scale,
                                 const BlendParams& params, Progress progress)
{
    return tarvik::matting::paletteMatte<1>(output, colours, mask, bounds, scale, params, progress);
}

} // namespace classification
