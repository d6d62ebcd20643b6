#pragma once

// The search for the Keep and the Delete colour of which a pixel is most plausibly a mix.

#include "matting/quadTree.h"

#include <cmath>
#include <span>

namespace tarvik::matting {

/// How a colour lies to the segment from a background to a foreground colour.
struct SegmentFit {
    float score;     ///< Minus the distance to the segment.
    float alpha;     ///< Where the nearest point lies: 0 at the background, 1 at the foreground.
    Vector3 closest; ///< That point.
};

/// Free of branches, so that the search can run it on several pairs at once.
inline SegmentFit calculateLAC(const Vector3& fg, const Vector3& bg, const Vector3& colour)
{
    const Vector3 along = difference(fg, bg);
    const Vector3 offset = difference(colour, bg);
    float alpha = float(dot(offset, along) / squaredLength(along));
    alpha = alpha > 0 ? alpha : 0; // Also where fg equals bg, which gives NaN.
    alpha = alpha < 1 ? alpha : 1;

    const double rest = 1 - alpha;
    return {float(-std::sqrt(squaredLength(difference(offset, scaled(along, alpha))))),
            alpha,
            {rest * bg[0] + alpha * fg[0], rest * bg[1] + alpha * fg[1], rest * bg[2] + alpha * fg[2]}};
}

struct PairFit {
    PaletteColour fg;
    PaletteColour bg;
    /// The segment's score plus both colours' penalties: at most 0, and higher is better.
    float score;
};

/// Chooses two clusters by their central colours, then the best pair of their members. Among equals the
/// first foreground wins, then the first background. An empty palette gives the lowest finite score.
PairFit bestFitClustCenterApprox(const Palette& fgPalette, const Palette& bgPalette,
                                 const PaletteColour& colour);

struct OverallFit {
    PaletteColour fg;
    PaletteColour bg;
    float alpha;
    /// The pair's score, as PairFit has it.
    float score;
};

/// Climbs both trees over the pixel `position` together, from the given levels, until a pair scores above
/// `threshold` or both are exhausted, and returns the best pair seen.
/// Throws "Empty foreground palette" or "Empty background palette" when a tree has no colours.
OverallFit bestFitOverall(const Index& position, const QuadTree& fgTree, const QuadTree& bgTree,
                          const PaletteColour& colour, unsigned fgLevel, unsigned bgLevel, float threshold);

/// A pixel of one row, to be fitted.
struct RowPixel {
    int column;
    PaletteColour colour;
};

/// For each of `pixels`, which lie on `row` from left to right, what bestFitOverall() gives from level 0 of
/// both trees, bit for bit. Pixels that meet the same pair of palettes are scored together, one to a lane.
/// No channel of the pixels or of the trees' colours may exceed `maximum`. Throws as bestFitOverall() does.
void bestFitsAlongRow(int row, std::span<const RowPixel> pixels, const QuadTree& fgTree,
                      const QuadTree& bgTree, float threshold, int maximum, std::span<OverallFit> fits);

} // namespace tarvik::matting
