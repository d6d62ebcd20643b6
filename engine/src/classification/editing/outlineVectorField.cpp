/*
 * Gives each pixel of `area` two signed distances, to the smoothed outline of Keep and to that of
 * Delete. The status is reduced to these two sides and traced into boundaries, whose smoothed
 * lines are stroked into the field.
 */
#include "classification/KaClassification.h"

#include "morphology/domains.h"
#include "morphology/outlines.h"
#include "morphology/strokePolyline.h"
#include "morphology/vectorise.h"

#include <limits>
#include <vector>

namespace classification {

Array2<blitz::TinyVector<float, 2>> KaClassification::outlineVectorField(const ByteArray& status,
                                                                         const Rect& area) const
{
    using Distances = blitz::TinyVector<float, 2>;
    // Pixels that no stroke reaches keep this value. Two of them can be added without overflowing
    // to infinity.
    Array2<Distances> field =
        createFilledArray<Distances>(area, Distances(std::numeric_limits<float>::max() / 2));
    const Rect traced = intersection(area, domainOf(status));
    if (empty(traced))
        return field;

    ByteArray sides = createFilledArray<std::uint8_t>(morphology::expand(traced, 1), 0);
    subArray(sides, traced) = subArray(status, traced) & (PxStForeground | PxStBackground);
    std::vector<morphology::Boundary<std::uint8_t>> boundaries;
    morphology::vectorisePartition(boundaries, sides, traced);

    const morphology::OutlineStyle style{outlineFilter, outlineSimplify, outlineSmoothing};
    const morphology::StrokeParameters stroke{.target = &field, .scale = 1, .bandWidth = 1};
    morphology::SplitStack stack;
    for (const auto& boundary : boundaries) {
        // The distance to a line is negative on its right, where the first of the two labels lies.
        const auto signFor = [&labels = boundary.first](PxPixelStatus side) {
            // Gives 1 for the first label's side, -1 for the second's and 0 for a side that the
            // boundary does not touch: Keep against undecided gives 1 and 0.
            return int(labels.first == side) - int(labels.second == side);
        };
        morphology::strokeSignedDistance(stroke, morphology::smoothOutline(boundary.second, style, stack),
                                         signFor(PxStForeground), signFor(PxStBackground));
    }
    return field;
}

} // namespace classification
