#pragma once

// Folds every element with its neighbours along a straight line, by the van Herk-Gil-Werman block
// method: three folds an element, whatever the length of the line.
//
// A fold is an object with `op(result, a, b)`, where `result` is neither `a` nor `b`. If elements must
// not be copied by plain assignment, it also has `op.copy(result, a)`.

#include "morphology/domains.h"
#include "utility/Utility.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace morphology {

/// A straight structuring element in `Rank` dimensions: the offsets 0 .. length - 1 along `Axis`.
template <int Rank, int Axis>
struct Line {
    int length = 1; ///< At least 1.

    blitz::RectDomain<Rank> domain() const
    {
        const blitz::TinyVector<int, Rank> first(0);
        blitz::TinyVector<int, Rank> last(0);
        last[Axis] = length - 1;
        return {first, last};
    }
};

template <typename Value>
struct DilatePolicy {
    /// The maximum; for flags (`Value` is bool), 1 when either is set.
    struct FastOp {
        template <typename T>
        void operator()(T& result, T a, T b) const
        {
            if constexpr (std::is_same_v<Value, bool>)
                result = (a | b) != 0;
            else
                result = std::max(a, b);
        }
    };
};

template <typename Value>
struct ErodePolicy {
    /// The minimum.
    struct FastOp {
        template <typename T>
        void operator()(T& result, T a, T b) const
        {
            result = std::min(a, b);
        }
    };
};

namespace detail {

template <typename T, typename Op>
void copyElement(T& result, const T& source, Op& op)
{
    if constexpr (requires { op.copy(result, source); })
        op.copy(result, source);
    else
        result = source;
}

/// Applies a fold to the elements of several neighbouring columns at once. Numbers go side by side, which
/// suits both the cache and the vector unit; anything heavier goes one column at a time.
template <typename T, typename Op>
struct StripFold {
    static constexpr int width = std::is_arithmetic_v<T> ? 32 : 1;
    using Strip = std::array<T, width>;

    Op op;

    void operator()(Strip& __restrict result, const Strip& a, const Strip& b)
    {
        for (int lane = 0; lane < width; ++lane)
            op(result[lane], a[lane], b[lane]);
    }

    void copy(Strip& __restrict result, const Strip& source)
    {
        for (int lane = 0; lane < width; ++lane)
            copyElement(result[lane], source[lane], op);
    }
};

} // namespace detail

/// A running fold that restarts at every block: each element of `result` becomes the fold of `source` from
/// the start of its block up to itself. The first block has `length - phase` elements, the others `length`.
/// Both are random-access iterators to `count` elements.
template <typename Result, typename Source, typename Op>
void blockFold(Result result, Source source, int count, int phase, int length, Op op)
{
    int placeInBlock = phase;
    for (int i = 0; i < count; ++i) {
        if (i == 0 || placeInBlock == 0)
            detail::copyElement(result[i], source[i], op);
        else
            op(result[i], source[i], result[i - 1]);
        if (++placeInBlock == length)
            placeInBlock = 0;
    }
}

/// Sets `output(row, column)` to the fold of the `line.length` input rows that end at `row`: the window
/// trails the pixel. Returns the rectangle written, which `output` must cover; it is empty when the line is
/// longer than the columns. To fold along rows, pass transposed views. A column is read in full before it
/// is written, so the two arrays may share their memory. Reports after every 128th column.
template <typename T, typename Op>
Rect convolveLineFast(Array2<T> output, const Array2<T>& input, const Line<2, 0>& line, Op op,
                      Progress progress = {})
{
    constexpr int columnsPerReport = 128;
    using Fold = detail::StripFold<T, Op>;

    const Rect written = minkowskySub(domainOf(input), line.domain());
    if (empty(written))
        return written;

    const int rows = input.extent(0), length = line.length;
    const std::ptrdiff_t inputStep = input.stride(1), outputStep = output.stride(1);
    std::vector<typename Fold::Strip> source(rows), forward(rows), backward(rows);
    typename Fold::Strip window{};
    Fold fold{op};

    for (int left = written.lbound(1); left <= written.ubound(1); left += Fold::width) {
        const int lanes = std::min(Fold::width, written.ubound(1) - left + 1);
        for (int i = 0; i < rows; ++i) {
            const T* in = &input(input.lbound(0) + i, left);
            for (int lane = 0; lane < lanes; ++lane)
                detail::copyElement(source[i][lane], in[lane * inputStep], op);
        }

        // Both passes have the same blocks, so a window is the tail of one block and the head of the next.
        blockFold(forward.begin(), source.begin(), rows, 0, length, fold);
        blockFold(backward.rbegin(), source.rbegin(), rows, length - 1 - (rows - 1) % length, length, fold);

        for (int i = 0; i + length <= rows; ++i) {
            if (i % length == 0)
                fold.copy(window, backward[i]);
            else
                fold(window, backward[i], forward[i + length - 1]);
            T* out = &output(written.lbound(0) + i, left);
            for (int lane = 0; lane < lanes; ++lane)
                detail::copyElement(out[lane * outputStep], window[lane], op);
        }

        for (int column = left; column < left + lanes; ++column) {
            if (column % columnsPerReport == 0)
                progress.report(float(column - written.lbound(1) + 1) / float(widthOf(written)));
        }
    }
    return written;
}

} // namespace morphology
