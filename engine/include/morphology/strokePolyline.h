#pragma once

// Draws the signed distance to a polyline into a band of a two-component field.
//
// The distance is positive to the left of a walker along the line, with rows growing downwards. Each
// component keeps the value of smallest magnitude that it has been offered, the first among equals, so the
// caller fills the field with a huge value beforehand. Inner vertices get round joints, and so does the
// closing vertex of a polyline that ends where it began; open ends are cut square.

#include "utility/Utility.h"

#include <vector>

namespace morphology {

struct StrokeParameters {
    Array2<blitz::TinyVector<float, 2>>* target;
    /// From the polyline's coordinates to the field's.
    float scale;
    /// The band reaches 32 times this far to either side.
    int bandWidth;
};

using StrokePoints = std::vector<blitz::TinyVector<float, 2>>;

/// Offers component 0 the distance times `sign0`, and component 1 times `sign1`; a sign of 0 leaves it alone.
void strokeSignedDistance(const StrokeParameters& stroke, const StrokePoints& points, int sign0, int sign1);

// With component 0 for Keep and 1 for Delete, these make each negative inside its own class, for a boundary
// that has the first class named on its right.

/// Keep, and neither.
inline void strokePolyline(const StrokeParameters& stroke, const StrokePoints& points)
{
    strokeSignedDistance(stroke, points, 1, 0);
}

/// Delete, and Keep.
inline void strokePolyline2(const StrokeParameters& stroke, const StrokePoints& points)
{
    strokeSignedDistance(stroke, points, -1, 1);
}

/// Delete, and anything but Keep.
inline void strokePolyline3(const StrokeParameters& stroke, const StrokePoints& points)
{
    strokeSignedDistance(stroke, points, 0, 1);
}

/// Neither, and Keep.
inline void strokePolyline4(const StrokeParameters& stroke, const StrokePoints& points)
{
    strokeSignedDistance(stroke, points, -1, 0);
}

/// Neither, and Delete.
inline void strokePolyline5(const StrokeParameters& stroke, const StrokePoints& points)
{
    strokeSignedDistance(stroke, points, 0, -1);
}

/// Keep, and Delete.
inline void strokePolyline6(const StrokeParameters& stroke, const StrokePoints& points)
{
    strokeSignedDistance(stroke, points, 1, -1);
}

} // namespace morphology
