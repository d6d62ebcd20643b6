/*
 * Pins down what the engine relies on in its arrays, rectangles and saturating conversions: index
 * ranges, dense row order, sharing of storage, and results at the limits. Most array tests fill
 * elements with a number derived from their own indices, so a misplaced element shows in its
 * value.
 */
#include "utility/Utility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

using namespace tarvik::utility;

namespace {

// Row 2, column 7 gives 207. Values are distinct as long as the columns span fewer than 100
// numbers.
int numberOf(int row, int column)
{
    return 100 * row + column;
}

IntArray numbered(const Rect& d)
{
    IntArray a = createArray<int, 2>(d);
    for (int row = d.lbound(0); row <= d.ubound(0); ++row) {
        for (int column = d.lbound(1); column <= d.ubound(1); ++column)
            rowPointer(a, row)[column] = numberOf(row, column);
    }
    return a;
}

TEST(Arrays, OneOnHugePagesIsLikeAnyOther)
{
    // A block, a single row and a single column, none starting at the same indices. Elements must
    // lie without gaps, the last one at size() - 1.
    for (const Rect& domain :
         {makeRect(-3, 5, 700, 811), makeRect(9, -2, 9, 600'000), makeRect(0, 0, 200'000, 0)}) {
        const IntArray a = createFilledArray<int>(domain, 7);
        ASSERT_TRUE(domainOf(a) == domain);
        // The floods take an element's offset from data().
        EXPECT_EQ(a.data(), &a(domain.lbound()));
        EXPECT_EQ(a.data() + a.size() - 1, &a(domain.ubound()));
        EXPECT_EQ(std::count(a.data(), a.data() + a.size(), 7), std::ptrdiff_t(a.size()));
    }
}

TEST(Arrays, CoverExactlyTheirRectangleRowByRow)
{
    const IntArray a = numbered(makeRect(-2, 3, 0, 7));
    EXPECT_TRUE(domainOf(a) == makeRect(-2, 3, 0, 7));
    EXPECT_EQ(a.data()[0], numberOf(-2, 3));
    EXPECT_EQ(a.data()[5], numberOf(-1, 3));
    EXPECT_EQ(a(0, 7), numberOf(0, 7));

    // In the last two rectangles both extents are -3, whose product would be 9, so the size cannot
    // be a plain product of extents.
    for (const Rect& d :
         {makeRect(5, 5, 4, 9), makeRect(0, 12, -3, 17), makeRect(5, 5, 1, 9), makeRect(5, 5, 1, 1)})
        EXPECT_EQ((createArray<int, 2>(d).size()), 0u);
}

TEST(Arrays, PaddingFillsOnlyTheRing)
{
    const Rect whole = makeRect(-2, -1, 4, 5);
    // The inner rectangles are a general one, a single corner element, and the whole array, where
    // no ring is left to fill.
    for (const Rect& inner : {makeRect(0, 1, 3, 3), makeRect(-2, 5, -2, 5), whole}) {
        IntArray repeated = numbered(whole), constant = numbered(whole);
        pad(repeated, inner);
        pad(constant, inner, -7);
        for (int row = -2; row <= 4; ++row) {
            for (int column = -1; column <= 5; ++column) {
                EXPECT_EQ(repeated(row, column),
                          numberOf(std::clamp(row, inner.lbound(0), inner.ubound(0)),
                                   std::clamp(column, inner.lbound(1), inner.ubound(1))));
                EXPECT_EQ(constant(row, column), contains(inner, row, column) ? numberOf(row, column) : -7);
            }
        }
    }

    Array1<int> line = createArray<int, 1>(blitz::RectDomain<1>(-1, 3));
    line = 1;
    // Three of the five elements lie outside 0..1, so the sum is 3 * 10 + 2 * 1 = 32.
    pad(line, blitz::RectDomain<1>(0, 1), 10);
    EXPECT_EQ(blitz::sum(line), 32);
}

TEST(Arrays, AViewKeepsItsIndicesAndItsStorage)
{
    IntArray a = numbered(makeRect(-1, -1, 9, 9));
    IntArray view = subArray(a, makeRect(2, 3, 4, 7));
    EXPECT_TRUE(domainOf(view) == makeRect(2, 3, 4, 7));
    view(3, 4) = 0;
    EXPECT_EQ(a(3, 4), 0);
    // Freeing the original gives up only its own reference; the view must keep the shared block
    // alive.
    a.free();
    EXPECT_EQ(rowPointer(view, 4)[7], numberOf(4, 7));
}

TEST(Arrays, WrappedMemoryFollowsItsRowStride)
{
    // Rows start 3 ints apart, so the 0 is a gap after the first row. A copy packs the rows, which
    // moves the 4 from position 4 to 3.
    int memory[] = {1, 2, 0, 3, 4};
    const IntArray a = wrapArray(memory, makeRect(10, 20, 11, 21), 3);
    EXPECT_EQ(a(11, 20), 3);
    EXPECT_EQ(copyOf(a, domainOf(a)).data()[3], 4);
}

TEST(Arrays, ResizeKeepsStorageOnlyForEqualExtents)
{
    IntArray a = numbered(makeRect(0, 0, 3, 5));
    const IntArray sharer = a;
    resize(a, makeRect(10, 20, 13, 25));
    EXPECT_EQ(&a(10, 20), &sharer(0, 0));

    // 4 x 6 and 6 x 4 both hold 24 elements, yet the extents differ, so new storage is needed and
    // the sharer keeps its values.
    resize(a, makeRect(0, 0, 5, 3));
    a = -1;
    EXPECT_TRUE(domainOf(a) == makeRect(0, 0, 5, 3));
    EXPECT_EQ(sharer(3, 5), numberOf(3, 5));
}

TEST(Rectangles, EmptyOnesDifferAndAddNothing)
{
    EXPECT_TRUE(empty(makeRect(0, 0, -1, 5)));
    EXPECT_FALSE(empty(makeRect(3, 3, 3, 3)));
    // The empty rectangle is neutral in boundingRect, which an arbitrary empty one need not be.
    EXPECT_FALSE(emptyRect() == makeRect(3, 3, 2, 2));
    EXPECT_TRUE(boundingRect(emptyRect(), makeRect(3, 4, 5, 6)) == makeRect(3, 4, 5, 6));
    EXPECT_EQ(areaOf(makeRect(1, 1, 100'000, 100'000)), 10'000'000'000);
}

TEST(Saturate, IsDefinedForEveryValue)
{
    using Limits = std::numeric_limits<int>;
    // Fractions are cut towards zero. 2147483648 is one above the largest int, and NaN becomes 0.
    EXPECT_EQ(saturate<int>(-2.9f), -2);
    EXPECT_EQ(saturate<int>(2147483648.0f), Limits::max());
    EXPECT_EQ(saturate<int>(-INFINITY), Limits::min());
    EXPECT_EQ(saturate<int>(NAN), 0);
    EXPECT_EQ(saturate<unsigned>(-1.0), 0u);
    EXPECT_EQ(saturate<std::uint8_t>(256), 255);
    EXPECT_EQ(clampFraction(NAN), 0);
}

} // namespace
