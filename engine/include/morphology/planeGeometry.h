#pragma once

// What the rasterisers of thick lines share. Points are (row, column) in continuous coordinates, in which
// the pixel (i, j) covers [i, i + 1) x [j, j + 1).

#include "utility/Utility.h"

#include <algorithm>
#include <cmath>

namespace morphology {

struct PlanePoint {
    float row;
    float column;

    PlanePoint(float rowCoordinate, float columnCoordinate) : row(rowCoordinate), column(columnCoordinate) {}
    PlanePoint(const blitz::TinyVector<float, 2>& point) : row(point[0]), column(point[1]) {}

    friend bool operator==(PlanePoint, PlanePoint) = default;
    friend PlanePoint operator+(PlanePoint a, PlanePoint b) { return {a.row + b.row, a.column + b.column}; }
    friend PlanePoint operator-(PlanePoint a, PlanePoint b) { return {a.row - b.row, a.column - b.column}; }
    friend PlanePoint operator*(PlanePoint a, float factor) { return {a.row * factor, a.column * factor}; }

    float dot(PlanePoint other) const { return row * other.row + column * other.column; }
    double squaredLength() const { return double(row * row) + double(column * column); }
    float length() const { return float(std::sqrt(squaredLength())); }

    /// A quarter turn: to the left of a walker, with rows growing downwards.
    PlanePoint normal() const { return {-column, row}; }
};

/// The pixels of `clip` within `margin` of the box that the pixels of `a` and `b` span.
/// Clipped before anything becomes an integer, so that no coordinate is too large. Empty for NaN.
inline Rect boxAround(PlanePoint a, PlanePoint b, float margin, const Rect& clip)
{
    const double reach = std::ceil(margin);
    Index first, last;
    for (int axis = 0; axis < 2; ++axis) {
        const double from = std::trunc(axis == 0 ? a.row : a.column);
        const double to = std::trunc(axis == 0 ? b.row : b.column);
        const double low = std::max(std::min(from, to) - reach, double(clip.lbound(axis)));
        const double high = std::min(std::max(from, to) + reach, double(clip.ubound(axis)));
        if (std::isnan(to) || !(low <= high))
            return emptyRect();
        first[axis] = int(low);
        last[axis] = int(high);
    }
    return Rect(first, last);
}

/// Calls `visit(row, column, offset)` for each pixel of `box`, with its centre's offset from `origin`.
template <typename Visit>
void forEachCentre(const Rect& box, PlanePoint origin, Visit visit)
{
    for (int row = box.lbound(0); row <= box.ubound(0); ++row) {
        for (int column = box.lbound(1); column <= box.ubound(1); ++column)
            visit(row, column, PlanePoint(float(row) + 0.5f, float(column) + 0.5f) - origin);
    }
}

/// Calls `visit(row, column, distance)` for the pixels of `box` whose centres lie beside a segment and less
/// than `halfWidth` from it. The segment runs `length` from `start` along the unit vector `direction`; the
/// distance is positive towards that vector's normal.
template <typename Visit>
void forEachInBand(const Rect& box, PlanePoint start, PlanePoint direction, float length, float halfWidth,
                   Visit visit)
{
    const PlanePoint normal = direction.normal();
    forEachCentre(box, start, [&](int row, int column, PlanePoint offset) {
        const float along = offset.dot(direction), across = offset.dot(normal);
        if (along >= 0 && along <= length && std::abs(across) < halfWidth)
            visit(row, column, across);
    });
}

} // namespace morphology
