/*
 * Scales a working rectangle to output pixels, then traces each output row and column back to
 * working lines once, so later per-pixel work only looks samples up.
 */
#include "classification/blending/RegionSampler.h"

#include <cmath>

namespace classification {

namespace {

std::vector<AxisSample> sampleAxis(const Rect& bounds, const Rect& bigBounds, const OutputScale& scale,
                                   int axis)
{
    // Clamping keeps every sample inside the region, so its edge lines repeat outwards.
    const auto inBounds = [&](float position) {
        return std::clamp(int(std::floor(position)), bounds.lbound(axis), bounds.ubound(axis));
    };
    std::vector<AxisSample> samples;
    samples.reserve(extent(bigBounds, axis));
    for (int index = bigBounds.lbound(axis); index <= bigBounds.ubound(axis); ++index) {
        const float centre = (float(index) + 0.5f) / scale[axis];
        const int lower = inBounds(centre - 0.5f), upper = inBounds(centre + 0.5f);
        // At scale 2, index 3 has its centre at 1.75: lower 1, upper 2, nearest 1, weight 2.5 -
        // 1.75 = 0.75.
        samples.push_back(
            {lower, upper, inBounds(centre), lower == upper ? 1 : float(upper) + 0.5f - centre});
    }
    return samples;
}

} // namespace

Rect scaledToOutput(const Rect& bounds, const OutputScale& scale)
{
    if (empty(bounds))
        return emptyRect();
    Index first, last;
    for (int axis = 0; axis < 2; ++axis) {
        const int from = saturate<int>(float(bounds.lbound(axis)) * scale[axis]);
        const int to = saturate<int>(float(bounds.ubound(axis) + 1) * scale[axis] - 1);
        // Below scale 1 the ends can cross: row 4 alone at 0.25 gives 1 and 0.25, hence 0..1 after
        // sorting.
        first[axis] = std::min(from, to);
        last[axis] = std::max(from, to);
    }
    return Rect(first, last);
}

RegionSampler::RegionSampler(const ByteArray& status, const Rect& bounds, const Rect& bigBounds,
                             const OutputScale& scale)
    : status_(status), bigBounds_(bigBounds), rows_(sampleAxis(bounds, bigBounds, scale, 0)),
      columns_(sampleAxis(bounds, bigBounds, scale, 1))
{}

} // namespace classification
