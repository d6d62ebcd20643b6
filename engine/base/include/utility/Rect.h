#pragma once

#include <blitz/array.h>

#include <algorithm>
#include <cstdint>

namespace tarvik::utility {

/// A pixel's index: (row, column) in root-image coordinates.
using Index = blitz::TinyVector<int, 2>;

/// An inclusive rectangle, (row, column) in root-image coordinates. It is empty when an upper bound
/// lies below its lower bound. A default-constructed one is uninitialised: start from emptyRect().
using Rect = blitz::RectDomain<2>;

/// The rectangle from (top, left) to (bottom, right), both corners included.
inline Rect makeRect(int top, int left, int bottom, int right)
{
    return Rect(Index(top, left), Index(bottom, right));
}

inline Rect emptyRect()
{
    return makeRect(0, 0, -1, -1);
}

template <int N>
bool empty(const blitz::RectDomain<N>& d)
{
    for (int axis = 0; axis < N; ++axis) {
        if (d.ubound(axis) < d.lbound(axis))
            return true;
    }
    return false;
}

/// Compares the bounds themselves: two empty rectangles need not be equal.
template <int N>
bool operator==(const blitz::RectDomain<N>& a, const blitz::RectDomain<N>& b)
{
    for (int axis = 0; axis < N; ++axis) {
        if (a.lbound(axis) != b.lbound(axis) || a.ubound(axis) != b.ubound(axis))
            return false;
    }
    return true;
}

/// The number of indices that `d` spans along `axis`; 0 where it is inverted.
template <int N>
int extent(const blitz::RectDomain<N>& d, int axis)
{
    return d.ubound(axis) < d.lbound(axis) ? 0 : d.ubound(axis) - d.lbound(axis) + 1;
}

inline int heightOf(const Rect& d)
{
    return extent(d, 0);
}

inline int widthOf(const Rect& d)
{
    return extent(d, 1);
}

inline std::int64_t areaOf(const Rect& d)
{
    return std::int64_t{heightOf(d)} * widthOf(d);
}

inline bool contains(const Rect& d, int row, int column)
{
    return row >= d.lbound(0) && row <= d.ubound(0) && column >= d.lbound(1) && column <= d.ubound(1);
}

/// True when both corners of `inner` lie in `outer`.
inline bool contains(const Rect& outer, const Rect& inner)
{
    return contains(outer, inner.lbound(0), inner.lbound(1)) &&
           contains(outer, inner.ubound(0), inner.ubound(1));
}

/// The larger lower bounds and the smaller upper bounds; empty when the two do not meet.
inline Rect intersection(const Rect& a, const Rect& b)
{
    return makeRect(std::max(a.lbound(0), b.lbound(0)), std::max(a.lbound(1), b.lbound(1)),
                    std::min(a.ubound(0), b.ubound(0)), std::min(a.ubound(1), b.ubound(1)));
}

/// The smallest rectangle that holds both. An empty rectangle adds nothing.
inline Rect boundingRect(const Rect& a, const Rect& b)
{
    if (empty(a))
        return b;
    if (empty(b))
        return a;
    return makeRect(std::min(a.lbound(0), b.lbound(0)), std::min(a.lbound(1), b.lbound(1)),
                    std::max(a.ubound(0), b.ubound(0)), std::max(a.ubound(1), b.ubound(1)));
}

} // namespace tarvik::utility

namespace classification {

/// The classification's name for an inclusive rectangle. KaBounds<2> and Rect are one type.
template <int N>
using KaBounds = blitz::RectDomain<N>;

} // namespace classification
