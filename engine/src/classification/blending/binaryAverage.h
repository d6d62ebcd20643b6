#pragma once

#include "classification/Blending.h"
#include "classification/blending/distances.h"
#include "utility/Utility.h"

#include <cstdint>

namespace classification {

/// What every binary-average pass of one mask generation works on. The arrays share their callers' elements.
template <int N>
struct BlendScene {
    // In output coordinates.
    PixelArray<N> output;
    PixelArray<N> input; ///< The whole picture.
    OutputScale scale;
    /// Pixels whose source has less than this share of full alpha are left alone.
    float minSourceOpacity;

    // In working coordinates.
    ColourArray<std::uint8_t> workingImage;
    ByteArray status;
    Rect band;                  ///< Where Keep and Delete colours are gathered; contains every region.
    ByteArray ratio;            ///< The blend ratio as 0..255; covers every region.
    ClassDistanceMap distances; ///< Covers every region.
};

/// The share of an edge pass that the fit of its membranes takes, some thirty times as long as rendering what
/// lies between them.
constexpr float membranesShare = 0.95f;

/// Roughly how long, in nanoseconds, an image-wide pass takes whose pyramids cover `pixels` and which may
/// blend `mixedOutputPixels`.
double octavePassCost(std::int64_t pixels, double mixedOutputPixels);

/// Renders the pending pixels of the working rectangle `bounds` and gives them the done mark.
///
/// A mixed pixel's share of background comes from where its colour lies between a Keep and a Delete reference
/// colour, found by `method`: BlendMembrane or BlendOctaves. Where the two are too alike, or the ratio asks
/// for feathering, a ramp over the distances to both classes takes over. Always returns PxOk.
template <int N>
int blendBinaryAverage(BlendScene<N>& scene, const Rect& bounds, BlendMethod method,
                       const BlendParams& params, Progress progress);

/// blendBinaryAverage() for 8-bit colours.
inline int blendAverage(BlendScene<1>& scene, const Rect& bounds, BlendMethod method,
                        const BlendParams& params, Progress progress)
{
    return blendBinaryAverage(scene, bounds, method, params, progress);
}

} // namespace classification
