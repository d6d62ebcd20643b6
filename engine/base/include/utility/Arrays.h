#pragma once

// The engine's arrays are Blitz++ arrays indexed (row, column) in root-image coordinates: one that
// covers a region starts at the region's top-left corner, not at 0. Copy construction and views share
// the elements; `a = b` copies them; `a.reference(b)` rebinds. Code that reads a neighbourhood takes an
// array grown by its reach, with the border filled by padd(), and then needs no bounds tests.

#include "utility/Colour.h"
#include "utility/HugePages.h"
#include "utility/Rect.h"

#include <blitz/array.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarvik::utility {

template <typename T>
using Array1 = blitz::Array<T, 1>;
template <typename T>
using Array2 = blitz::Array<T, 2>;

using ByteArray = Array2<std::uint8_t>;
using IntArray = Array2<int>;
using FloatArray = Array2<float>;
template <typename T>
using ColourArray = Array2<Colour<T>>;

/// A pointer `p` with `p[column]` the same element as `a(row, column)`: it takes the array's own column
/// indices. Inner loops are many times faster through it. The columns must be adjacent in memory.
template <typename T>
const T* rowPointer(const Array2<T>& a, int row)
{
    assert(row >= a.lbound(0) && row <= a.ubound(0) && a.stride(1) == 1);
    return a.dataZero() + row * a.stride(0);
}

template <typename T>
T* rowPointer(Array2<T>& a, int row)
{
    return const_cast<T*>(rowPointer(static_cast<const Array2<T>&>(a), row));
}

/// The rectangle that `a` covers. Unlike `a.domain()` it may be asked of an array without elements.
template <typename T, int N>
blitz::RectDomain<N> domainOf(const blitz::Array<T, N>& a)
{
    return blitz::RectDomain<N>(a.lbound(), a.ubound());
}

/// A view of those rows of a taller array that lie on its huge pages.
template <typename T, int N>
blitz::Array<T, N> createOnHugePages(blitz::TinyVector<int, N> extents, std::size_t bytes)
{
    const int rows = extents[0];
    const std::size_t rowBytes = bytes / rows;
    extents[0] += static_cast<int>(2 * hugePageSize / rowBytes + 1);
    blitz::Array<T, N> taller(extents);

    blitz::TinyVector<int, N> first(0), last(taller.ubound());
    first[0] = static_cast<int>((placeOnHugePages(taller.data(), bytes) + rowBytes - 1) / rowBytes);
    last[0] = first[0] + rows - 1;
    return taller(blitz::RectDomain<N>(first, last));
}

/// A new array over exactly `d`, stored row by row, its elements not initialised.
/// An empty `d` gives an array without elements.
template <typename T, int N>
blitz::Array<T, N> createArray(const blitz::RectDomain<N>& d)
{
    blitz::TinyVector<int, N> extents;
    std::size_t bytes = sizeof(T);
    for (int axis = 0; axis < N; ++axis) {
        extents[axis] = extent(d, axis);
        bytes *= extents[axis];
    }
    if (!empty(d)) {
        blitz::Array<T, N> a =
            deservesHugePages(bytes) ? createOnHugePages<T>(extents, bytes) : blitz::Array<T, N>(extents);
        a.reindexSelf(d.lbound());
        return a;
    }

    // Blitz++ offsets its pointer by the base, which must not be done to a null one.
    alignas(T) static std::byte nowhere;
    blitz::Array<T, N> none(reinterpret_cast<T*>(&nowhere), extents, blitz::neverDeleteData);
    none.reindexSelf(d.lbound());
    return none;
}

/// Sets every element of `a` inside `d`, which must be empty or lie inside `a`.
template <typename T>
void fill(Array2<T> a, const Rect& d, const std::type_identity_t<T>& value)
{
    if (empty(d))
        return;
    assert(contains(domainOf(a), d));
    for (int row = d.lbound(0); row <= d.ubound(0); ++row)
        std::fill_n(rowPointer(a, row) + d.lbound(1), widthOf(d), value);
}

/// A new array over exactly `d` with `value` in every element.
template <typename T>
Array2<T> createFilledArray(const Rect& d, const std::type_identity_t<T>& value)
{
    Array2<T> a = createArray<T, 2>(d);
    fill(a, d, value);
    return a;
}

/// Copies the elements inside `d`, which must be empty or lie inside both arrays, to the same indices.
template <typename T>
void copyRect(Array2<T> to, const Array2<T>& from, const Rect& d)
{
    if (empty(d))
        return;
    assert(contains(domainOf(to), d) && contains(domainOf(from), d));
    for (int row = d.lbound(0); row <= d.ubound(0); ++row)
        std::copy_n(rowPointer(from, row) + d.lbound(1), widthOf(d), rowPointer(to, row) + d.lbound(1));
}

/// A new array over `d` that holds a copy of those elements of `a`.
template <typename T>
Array2<T> copyOf(const Array2<T>& a, const Rect& d)
{
    Array2<T> copy = createArray<T, 2>(d);
    copyRect(copy, a, d);
    return copy;
}

/// An array over memory that belongs to someone else: `first` is the top-left element of `d`, and rows
/// are `rowStride` elements apart. The memory must outlive the array and its views.
template <typename T>
Array2<T> wrapArray(T* first, const Rect& d, std::ptrdiff_t rowStride)
{
    Array2<T> a(first, Index(heightOf(d), widthOf(d)), blitz::TinyVector<blitz::diffType, 2>(rowStride, 1),
                blitz::neverDeleteData);
    a.reindexSelf(d.lbound());
    return a;
}

/// A view of the elements of `a` inside `d` that keeps their indices. `d` must be empty or lie inside `a`.
template <typename T, int N>
blitz::Array<T, N> subArray(blitz::Array<T, N> a, const blitz::RectDomain<N>& d)
{
    if (empty(d))
        return createArray<T, N>(d);
    blitz::Array<T, N> view = a(d);
    view.reindexSelf(d.lbound());
    return view;
}

template <typename T, int N>
blitz::Array<T, N> identicallyIndexedSubArray(blitz::Array<T, N> a, const blitz::RectDomain<N>& d)
{
    return subArray(a, d);
}

/// Makes `a` cover `d`. With unchanged extents it keeps its elements and is only re-indexed; otherwise
/// it gets new, uninitialised storage.
template <typename T, int N>
void resize(blitz::Array<T, N>& a, const blitz::RectDomain<N>& d)
{
    bool sameExtents = !empty(d);
    for (int axis = 0; axis < N; ++axis)
        sameExtents = sameExtents && a.extent(axis) == extent(d, axis);
    if (sameExtents)
        a.reindexSelf(d.lbound());
    else
        a.reference(createArray<T, N>(d));
}

/// Sets every element of `a` outside `d`, which must lie inside `a`, to `value`.
template <typename T>
void padd(Array2<T> a, const Rect& d, const std::type_identity_t<T>& value)
{
    const int top = a.lbound(0), left = a.lbound(1), bottom = a.ubound(0), right = a.ubound(1);
    fill(a, makeRect(top, left, d.lbound(0) - 1, right), value);
    fill(a, makeRect(d.lbound(0), left, d.ubound(0), d.lbound(1) - 1), value);
    fill(a, makeRect(d.lbound(0), d.ubound(1) + 1, d.ubound(0), right), value);
    fill(a, makeRect(d.ubound(0) + 1, left, bottom, right), value);
}

template <typename T>
void padd(Array1<T> a, const blitz::RectDomain<1>& d, const std::type_identity_t<T>& value)
{
    for (int i = a.lbound(0); i < d.lbound(0); ++i)
        a(i) = value;
    for (int i = d.ubound(0) + 1; i <= a.ubound(0); ++i)
        a(i) = value;
}

/// Sets every element of `a` outside `d`, which must lie inside `a`, to the nearest element inside it.
template <typename T>
void padd(Array2<T> a, const Rect& d)
{
    if (empty(d))
        return;
    assert(contains(domainOf(a), d));
    for (int row = a.lbound(0); row <= a.ubound(0); ++row) {
        const T* nearest = rowPointer(a, std::clamp(row, d.lbound(0), d.ubound(0)));
        T* line = rowPointer(a, row);
        if (line != nearest)
            std::copy_n(nearest + d.lbound(1), widthOf(d), line + d.lbound(1));
        std::fill(line + a.lbound(1), line + d.lbound(1), nearest[d.lbound(1)]);
        std::fill(line + d.ubound(1) + 1, line + a.ubound(1) + 1, nearest[d.ubound(1)]);
    }
}

template <typename T, int N>
void pad(blitz::Array<T, N> a, const blitz::RectDomain<N>& d, const std::type_identity_t<T>& value)
{
    padd(a, d, value);
}

template <typename T>
void pad(Array2<T> a, const Rect& d)
{
    padd(a, d);
}

} // namespace tarvik::utility
