#pragma once

#include <blitz/array.h>

#include <array>
#include <vector>

namespace classification {

/// The kinds of blending pass, in the order in which they run.
enum BlendMethod {
    BlendChoices,  ///< palette matting, for hair
    BlendMembrane, ///< binary averaging between two fitted colour fields
    BlendOctaves,  ///< binary averaging between colours sampled from two pyramids
};

/// How one patch is blended. Everything is in working coordinates; fractions lie in 0..1.
///
/// Copying a record shares its mask. Never assign one: that would copy the mask's elements.
struct BlendParams {
    /// Non-zero inside the patch; without elements when the patch is its whole rectangle.
    blitz::Array<unsigned char, 2> mask;
    /// Blending clips it to the status map and to the mask.
    blitz::RectDomain<2> bounds{blitz::TinyVector<int, 2>(0, 0), blitz::TinyVector<int, 2>(-1, -1)};

    /// The patch's override colours (blue, green, red) are carried along; no method uses them.
    int hasForegroundOverride = 0;
    int hasBackgroundOverride = 0;
    std::array<unsigned char, 3> foregroundOverride{};
    std::array<unsigned char, 3> backgroundOverride{};
    bool isUniformBg = false;

    /// Only this patch is blended.
    bool isPreviewRegion = false;
    /// 0 lets the colours decide the opacity, 1 feathers by distance alone.
    float blendRatio = 0;

    bool isMembrane = false;
    /// How far the membrane is relaxed.
    float membrane1 = 0;

    bool isChoices = false;
    /// How fine the Keep and the Delete palettes are.
    float choices1 = 0;
    float choices2 = 0;
};

/// A polyline along which the cut-out's edge must run.
struct ForcedEdgePath {
    /// Half the breadth of the opacity ramp.
    float width = 0;
    /// (row, column): at least two, all finite, no two equal in a row.
    std::vector<blitz::TinyVector<float, 2>> points;
};

using ForcedEdgeList = std::vector<ForcedEdgePath>;

} // namespace classification
