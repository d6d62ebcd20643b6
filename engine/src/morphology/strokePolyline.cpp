/*
 * Writes signed distances to a polyline into the two channels of a target raster. Each segment
 * offers distances for the pixels in its band, then for a disc around its end vertex, through one
 * shared callback. The callback keeps the value nearest to zero, so the target must hold its
 * starting distances before the call.
 */
#include "morphology/strokePolyline.h"

#include "morphology/planeGeometry.h"

#include <cmath>
#include <cstddef>

namespace morphology {

namespace {

constexpr float halfWidthPerUnit = 32;

/// Calls `offer(row, column, distance)` for the disc around the vertex between two segments.
template <typename Offer>
void strokeJoint(const Rect& box, PlanePoint incoming, PlanePoint vertex, PlanePoint next, float halfWidth,
                 Offer offer)
{
    const PlanePoint onward = next - vertex;
    const PlanePoint outgoing = onward * (1 / std::sqrt(float(onward.squaredLength())));
    // Only the sign of the dot product with this vector is used, so it needs no unit length.
    const PlanePoint bisector = (incoming.normal() + outgoing.normal()) * 0.5f;
    forEachCentre(box, vertex, [&](int row, int column, PlanePoint offset) {
        const float radius = offset.length();
        if (radius < halfWidth)
            offer(row, column, offset.dot(bisector) > 0 ? radius : -radius);
    });
}

} // namespace

void strokeSignedDistance(const StrokeParameters& stroke, const StrokePoints& points, int sign0, int sign1)
{
    if (points.size() < 2)
        return;
    const float halfWidth = halfWidthPerUnit * float(stroke.bandWidth);
    const bool closed = PlanePoint(points.front()) == PlanePoint(points.back());
    const auto pointAt = [&](std::size_t index) { return PlanePoint(points[index]) * stroke.scale; };
    const auto offer = [&](int row, int column, float distance) {
        blitz::TinyVector<float, 2>& stored = rowPointer(*stroke.target, row)[column];
        // A sign of 0 leaves its channel untouched. With sign -1, a distance of -3 replaces a
        // stored 5 as 3; ties keep the earlier value.
        if (sign0 != 0 && std::abs(distance) < std::abs(stored[0]))
            stored[0] = float(sign0) * distance;
        if (sign1 != 0 && std::abs(distance) < std::abs(stored[1]))
            stored[1] = float(sign1) * distance;
    };

    for (std::size_t segment = 0; segment + 1 < points.size(); ++segment) {
        const PlanePoint start = pointAt(segment), end = pointAt(segment + 1);
        const float length = std::sqrt(float((end - start).squaredLength()));
        // Dividing by such a length would give no usable direction.
        if (length == 0 || !std::isfinite(length))
            continue;
        const Rect box = boxAround(start, end, halfWidth, domainOf(*stroke.target));
        const PlanePoint direction = (end - start) * (1 / length);
        forEachInBand(box, start, direction, length, halfWidth, offer);

        const bool isLast = segment + 2 == points.size();
        // In a closed path A B C A, the last segment ends at index 3, which repeats A, so the
        // joint turns towards index 1, B. Open ends get no joint.
        if (!isLast || closed)
            strokeJoint(box, direction, end, pointAt(isLast ? 1 : segment + 2), halfWidth, offer);
    }
}

} // namespace morphology
