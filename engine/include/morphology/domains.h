#pragma once

// The arithmetic on rectangles with which a stage sizes the arrays that a kernel reads.
// Nothing is validated: an empty rectangle goes through the same formulas.

#include "utility/Utility.h"

namespace morphology {

/// What a kernel whose offsets span `b` reads in order to write `a`.
template <int N>
blitz::RectDomain<N> minkowskyAdd(const blitz::RectDomain<N>& a, const blitz::RectDomain<N>& b)
{
    using Corner = blitz::TinyVector<int, N>;
    return {Corner(a.lbound() + b.lbound()), Corner(a.ubound() + b.ubound())};
}

/// Where a convolution with a kernel whose offsets span `b` reads nothing outside `a`.
template <int N>
blitz::RectDomain<N> minkowskySub(const blitz::RectDomain<N>& a, const blitz::RectDomain<N>& b)
{
    using Corner = blitz::TinyVector<int, N>;
    return {Corner(a.lbound() + b.ubound()), Corner(a.ubound() + b.lbound())};
}

/// `d` grown on every side by the kernel's extent minus one, so that the kernel and its reflection both fit.
template <int N>
blitz::RectDomain<N> expand(const blitz::RectDomain<N>& d, const blitz::RectDomain<N>& kernel)
{
    using Corner = blitz::TinyVector<int, N>;
    const Corner reach(kernel.ubound() - kernel.lbound());
    return {Corner(d.lbound() - reach), Corner(d.ubound() + reach)};
}

/// `d` grown by `margin` pixels on every side.
inline Rect expand(const Rect& d, int margin)
{
    return expand(d, makeRect(0, 0, margin, margin));
}

} // namespace morphology

namespace tarvik::utility {

/// `d` at a scale `n` times coarser: every bound divided, truncating toward zero.
template <int N>
blitz::RectDomain<N> operator/(const blitz::RectDomain<N>& d, int n)
{
    using Corner = blitz::TinyVector<int, N>;
    return {Corner(d.lbound() / n), Corner(d.ubound() / n)};
}

/// `d` mirrored through the origin.
template <int N>
blitz::RectDomain<N> reflect(const blitz::RectDomain<N>& d)
{
    using Corner = blitz::TinyVector<int, N>;
    return {Corner(-d.ubound()), Corner(-d.lbound())};
}

} // namespace tarvik::utility
