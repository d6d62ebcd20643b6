// Handing a request for the cut-out to the blending stage.

#include "interface/PxInSession.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

using namespace classification;

namespace {

// The mask is a view of the caller's memory, so the selection's data has to stay alive until
// blending has finished.
BlendParams readPatch(const PxRegionBlendParams& patch)
{
    BlendParams params;
    const pellux::SelectionRegion region(patch.selection);
    params.bounds = region.bounds();
    if (region.mask())
        params.mask.reference(*region.mask());

    params.hasForegroundOverride = patch.useForegroundColour;
    params.hasBackgroundOverride = patch.useBackgroundColour;
    std::ranges::copy(patch.foregroundColour, params.foregroundOverride.begin());
    std::ranges::copy(patch.backgroundColour, params.backgroundOverride.begin());
    // methodParam2 is read twice, as a switch here and as a fraction for choices2 below. Both
    // readings are filled in whatever the method is.
    params.isUniformBg = patch.methodParam2 > 0.5f;
    params.isPreviewRegion = patch.isPreviewRegion != 0;
    params.blendRatio = clampFraction(patch.blendRatio);
    // At most one of isMembrane and isChoices is set, provided the two method constants differ;
    // with another method both stay false.
    params.isMembrane = patch.method == PxBlendMembrane;
    params.membrane1 = clampFraction(patch.methodParam1);
    params.isChoices = patch.method == PxBlendPalettes;
    params.choices1 = clampFraction(patch.methodParam1);
    params.choices2 = clampFraction(patch.methodParam2);
    return params;
}

/// Turns (x, y) into (row, column) and leaves out repeats. A path with a number that is not finite keeps
/// no point.
ForcedEdgePath readPath(const PxVectorPath& path)
{
    // The count is widened before it is doubled, so the product is not computed as an int.
    const std::span<const float> numbers(path.points, 2 * static_cast<std::size_t>(path.numPoints));
    const auto isFinite = [](float number) { return std::isfinite(number); };
    // The empty path returned here has no points, so readPaths() drops it.
    if (!isFinite(path.width) || !std::ranges::all_of(numbers, isFinite))
        return {};

    ForcedEdgePath edge;
    edge.width = path.width;
    for (std::size_t i = 0; i < numbers.size(); i += 2) {
        const float x = numbers[i], y = numbers[i + 1];
        // Only neighbouring repeats are dropped: (1,2), (1,2), (3,4) becomes (2,1), (4,3), while a
        // path that returns to its start keeps that point. Testing i == 0 first keeps the indices
        // from going below zero.
        if (i == 0 || x != numbers[i - 2] || y != numbers[i - 1])
            edge.points.emplace_back(y, x);
    }
    return edge;
}

std::vector<BlendParams> readPatches(std::span<const PxRegionBlendParams> patches)
{
    std::vector<BlendParams> list;
    for (const PxRegionBlendParams& patch : patches)
        list.push_back(readPatch(patch));
    return list;
}

ForcedEdgeList readPaths(std::span<const PxVectorPath> paths)
{
    ForcedEdgeList list;
    for (const PxVectorPath& path : paths) {
        // An edge needs two distinct neighbouring points. A path that repeats a single point has
        // shrunk to one by now and is left out.
        if (ForcedEdgePath edge = readPath(path); edge.points.size() >= 2)
            list.push_back(std::move(edge));
    }
    return list;
}

} // namespace

template <int N>
PxStatus PxInSession::generateMask(PixelArray<N>& output, const PixelArray<N>& input, const PxInImage& image,
                                   const MaskRequest& request, Progress progress)
{
    // Refused before statusArrayFor(), which could otherwise make a masked copy for nothing.
    if (!hasAnalysis())
        return PxNotAnalysed;

    const std::vector<BlendParams> patches = readPatches(request.regions);
    const ForcedEdgeList forcedEdges = readPaths(request.paths);
    ByteArray status = statusArrayFor(image);
    // The blend settings are read afresh for each request, so changing them takes effect without
    // another analysis; the staleness tests of analyse() do not look at them.
    classification_.blendSmooth = registry_.blendSmooth.boundedValue();
    classification_.blendCareful = registry_.blendCareful.boundedValue();
    classification_.blendGreedy = registry_.blendGreedy.boundedValue();

    try {
        // A null bounds pointer asks for the whole status image. Otherwise it points into the
        // request, which outlives this call.
        const int result =
            doBlending<N>(classification_, output, input, status, request.bounds ? &*request.bounds : nullptr,
                          OutputScale(static_cast<float>(request.scale)), forcedEdges, request.bandWidth,
                          clampFraction(request.blendRatio), patches, progress);
        publishChangedRect();
        return static_cast<PxStatus>(result);
    } catch (...) {
        // The changed region is published and reset on failure too, so it cannot leak into the
        // next operation's report. The exception then goes on to the caller, as there is no edit
        // to roll back here.
        publishChangedRect();
        throw;
    }
}

// The template's body is visible only in this source file, so each pixel type that other sources
// use has to be instantiated here. The constant has to equal the N of its arrays: 1 for 8-bit, 2
// for 16-bit and 3 for 15-bit colour.
template PxStatus PxInSession::generateMask<PxPixelColour8>(PixelArray<1>&, const PixelArray<1>&,
                                                            const PxInImage&, const MaskRequest&, Progress);
template PxStatus PxInSession::generateMask<PxPixelColour16>(PixelArray<2>&, const PixelArray<2>&,
                                                             const PxInImage&, const MaskRequest&, Progress);
template PxStatus PxInSession::generateMask<PxPixelColour15>(PixelArray<3>&, const PixelArray<3>&,
                                                             const PxInImage&, const MaskRequest&, Progress);
