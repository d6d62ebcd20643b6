/*
 * Compares the percentile filters with slowRank, which gathers the pixels under the element and
 * sorts them. Correlation reads the input at p + e and convolution at p - e, which is the sign
 * handed to slowRank. The filters return the rectangle they filled, namely the positions where the
 * whole element fits in the input, and the tests visit only those when calling slowRank.
 * Hand-worked medians, degenerate elements and progress reports complete the set.
 */
#include "morphology/rank.h"

#include "engine/harness/Grids.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace morphology {
namespace {

using harness::forEachIndex;
using harness::tabulate;
using BytePair = blitz::TinyVector<std::uint8_t, 2>;

/// The percentile of input(p + sign * e), by sorting.
template <typename T>
int slowRank(const Array2<T>& input, const IntArray& element, int row, int column, int sign, float percentile,
             int lo, int hi)
{
    // Each nonzero entry of the element counts once, whatever its value. Pixels are clamped to
    // lo..hi before sorting, and the caller must choose a position where the element stays within
    // the input.
    std::vector<int> values;
    forEachIndex(domainOf(element), [&](int r, int c) {
        if (element(r, c))
            values.push_back(std::clamp<int>(input(row + sign * r, column + sign * c), lo, hi));
    });
    // An empty element yields 0 even where lo is greater.
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    const float x = float(values.size() - 1) * std::clamp(percentile, 0.0f, 1.0f);
    // One-based ranks on either side of x, with a slack of 0.001 so that a rounding error in x
    // does not pull in a neighbouring value. For 3, 4, 8, 9 at 0.5, x is 1.5 and the ranks are 2
    // and 3, giving 4 + int(0.5 * 4 + 0.5) = 6. For a whole x both ranks coincide.
    const int lower = int(std::floor(x + 1.001f)), upper = int(std::ceil(x + 1 - 0.001f));
    return values[lower - 1] + int((x + 1 - lower) * float(values[upper - 1] - values[lower - 1]) + 0.5f);
}

/// Off centre and full of holes; the larger ones have too many members for bisection.
IntArray randomElement(int side, std::mt19937& random)
{
    // The element has side rows and side + 1 columns, and about a quarter of its entries are zero.
    // Its columns start at 1, so the origin is never a member.
    return tabulate(makeRect(-2, 1, side - 3, side + 1), [&](int, int) { return int(random() % 4); });
}

TEST(RankFilter, CorrelationEqualsSorting)
{
    std::mt19937 random(1);
    for (const int side : {1, 2, 3, 7, 12, 14}) {
        // The last range holds a single value, to which every pixel is clamped.
        for (const auto& range : {std::pair{0, 255}, {0, 127}, {30, 41}, {9, 9}}) {
            const int lo = range.first, hi = range.second;
            const IntArray element = randomElement(side, random);
            // For the narrow ranges the pixels are 25 to 49, so that 30..41 has some below, some
            // within and some above it.
            const ByteArray input = tabulate(makeRect(5, -4, 20, 85), [&](int, int) {
                return std::uint8_t(hi < 50 ? 25 + random() % 25 : random());
            });
            // The first percentile runs from -0.1 to about 1.08, which also exercises the clamping
            // to 0..1.
            const blitz::TinyVector<float, 2> percentiles(random() % 14 / 11.0f - 0.1f, random() % 7 / 6.0f);
            Array2<BytePair> output = createArray<BytePair, 2>(makeRect(0, -10, 30, 90));

            const Rect domain = rankCorrelate(output, input, element, percentiles, lo, hi);

            // The element covers rows -2 to side - 3 and columns 1 to side + 1. Row p - 2 must be
            // at least 5 and row p + side - 3 at most 20, hence 7 to 23 - side; columns follow
            // likewise from -4 and 85.
            ASSERT_TRUE(domain == makeRect(7, -5, 23 - side, 84 - side));
            forEachIndex(domain, [&](int r, int c) {
                for (int k = 0; k < 2; ++k)
                    ASSERT_EQ(output(r, c)[k], slowRank(input, element, r, c, 1, percentiles[k], lo, hi));
            });
        }
    }
}

/// A disk `diameter` pixels across, as the texture features use.
IntArray disk(int diameter)
{
    return tabulate(makeRect(0, 0, diameter - 1, diameter - 1), [&](int r, int c) {
        // Twice the distance from the centre, which falls between pixels when the diameter is
        // even. Doubling keeps it whole: for 32 the values run over the odd numbers from -31 to
        // 31.
        const int y = 2 * r - (diameter - 1), x = 2 * c - (diameter - 1);
        return int(y * y + x * x <= diameter * diameter);
    });
}

TEST(RankFilter, LargeElementsOverBytesEqualSortingToTheLastRowAndColumn)
{
    // Widths that leave a part of a vector of columns over, rims too long to count in one go, and a picture
    // large enough to be shared out in bands.
    std::mt19937 random(4);
    const IntArray holes = randomElement(40, random);
    const IntArray comb = tabulate(makeRect(0, 0, 30, 40), [](int r, int) { return int(r % 2 == 0); });
    // The first three cases give results 70 columns wide, for instance 101 + 1 - 32 for the disk.
    const std::pair<IntArray, Rect> cases[] = {{disk(32), makeRect(-3, 2, 53, 102)},
                                               {holes, makeRect(-3, 2, 53, 111)},
                                               {comb, makeRect(-3, 2, 53, 111)},
                                               {disk(13), makeRect(0, 0, 300, 299)}};
    for (const auto& [element, area] : cases) {
        for (const auto& [lo, hi] : {std::pair{0, 255}, {3, 100}}) {
            // Smooth patches, noise, stripes that a comb takes in a row at a time, and highlights at the top
            // of the range.
            const ByteArray input = tabulate(area, [&](int r, int c) {
                // The offset of 99 keeps the dividend positive for rows from -3 on. Division
                // rounds towards zero, so without it the stripe around row 0 would be taller than
                // five rows.
                return std::uint8_t(c > 60 && c < 200 ? (r + 99) / 5 % 2 * 200
                                    : r * c % 97 < 40 ? 60 + random() % 7
                                    : r % 50 < 20     ? 250 + random() % 6
                                                      : random());
            });
            const blitz::TinyVector<float, 2> percentiles(1 / 6.0f, 5 / 6.0f);
            // Wide enough for wherever the element's origin puts the results.
            const Rect outputs =
                makeRect(area.lbound(0) - 45, area.lbound(1) - 45, area.ubound(0) + 45, area.ubound(1) + 45);
            Array2<BytePair> correlation = createArray<BytePair, 2>(outputs);
            ByteArray convolution = createArray<std::uint8_t, 2>(outputs);

            const Rect correlated = rankCorrelate(correlation, input, element, percentiles, lo, hi);
            const Rect convolved = rankConvolve(convolution, input, element, percentiles[0], lo, hi);

            // An element of n rows fits into h rows at h + 1 - n positions.
            ASSERT_EQ(heightOf(correlated), heightOf(area) + 1 - element.rows());
            ASSERT_EQ(widthOf(correlated), widthOf(area) + 1 - element.columns());
            forEachIndex(correlated, [&](int r, int c) {
                for (int k = 0; k < 2; ++k)
                    ASSERT_EQ(correlation(r, c)[k],
                              slowRank(input, element, r, c, 1, percentiles[k], lo, hi));
            });
            forEachIndex(convolved, [&](int r, int c) {
                ASSERT_EQ(convolution(r, c), slowRank(input, element, r, c, -1, percentiles[0], lo, hi));
            });
        }
    }
}

TEST(RankFilter, ConvolutionOfOneChannelOfSixteenBitsEqualsSorting)
{
    using Pixel = blitz::TinyVector<std::uint16_t, 3>;
    std::mt19937 random(2);
    for (const int side : {2, 3, 14}) {
        for (const int hi : {65535, 32768}) {
            const IntArray element = randomElement(side, random);
            // About a fifth of the pixels sit at the very top of the range, and the channels on
            // either side hold 0, so reading the wrong channel shows.
            Array2<Pixel> input = tabulate(makeRect(0, 0, 15, 50), [&](int, int) {
                return Pixel(0, random() % 5 == 0 ? 65535 : std::uint16_t(random()), 0);
            });
            Array2<Pixel> output = createFilledArray<Pixel>(makeRect(-5, 0, 15, 55), Pixel(7, 7, 7));

            // Indexing with [1] gives a view of the middle channel, so the filter writes straight
            // into output and has to step over the other two.
            const Rect domain = rankConvolve(output[1], input[1], element, 0.5f, 0, hi);

            // Convolution mirrors the element: p must be at least its last row, side - 3, and at
            // most 15 - 2 = 13. Columns run from side + 1 to 50 + 1 in the same way.
            ASSERT_TRUE(domain == makeRect(side - 3, side + 1, 13, 51));
            forEachIndex(domainOf(output), [&](int r, int c) {
                // Pixels beyond the returned rectangle must keep their initial 7.
                const int expected =
                    contains(domain, r, c) ? slowRank(input[1], element, r, c, -1, 0.5f, 0, hi) : 7;
                ASSERT_EQ(output(r, c)[1], expected);
                // Both neighbouring channels still hold 7.
                ASSERT_EQ(output(r, c)[0] + output(r, c)[2], 14);
            });
        }
    }
}

TEST(RankFilter, MediansRoundHalvesUp)
{
    const std::pair<std::vector<std::uint8_t>, int> cases[] = {
        {{2, 3}, 3}, {{3, 4, 8, 9}, 6}, {{3, 6, 6, 9}, 6}, {{5, 1, 9}, 5}};
    for (const auto& [values, median] : cases) {
        // Element and input have the same shape, so there is exactly one position to fill, at the
        // last column.
        const Rect line = makeRect(0, 0, 0, int(values.size()) - 1);
        ByteArray output = createArray<std::uint8_t, 2>(line);
        const Rect domain =
            rankConvolve(output, tabulate(line, [&values = values](int, int c) { return values[c]; }),
                         createFilledArray<int>(line, 1), 0.5f, 0, 255);
        EXPECT_EQ(output(domain.lbound()), median);
    }
}

TEST(RankFilter, CopesWithAnEmptyElementAndWithOneThatDoesNotFit)
{
    const ByteArray input = createFilledArray<std::uint8_t>(makeRect(0, 0, 1, 1), 9);
    ByteArray output = createFilledArray<std::uint8_t>(domainOf(input), 5);
    // Three columns do not fit into two, so the result is empty and the output keeps its 5s.
    EXPECT_TRUE(
        empty(rankConvolve(output, input, createFilledArray<int>(makeRect(0, 0, 0, 2), 1), 0.5f, 0, 255)));
    EXPECT_TRUE(all(5 == output));
    // This element fits but has no members: the output becomes 0, not the lower limit 3.
    rankConvolve(output, input, createFilledArray<int>(makeRect(0, 0, 0, 0), 0), 0.5f, 3, 255);
    EXPECT_TRUE(all(0 == output));
}

TEST(RankFilter, SharesALargeImageAndReportsEvery256Rows)
{
    const threads::ScopedCPUCount cpus(3);
    std::mt19937 random(3);
    const ByteArray input =
        tabulate(makeRect(0, 0, 300, 599), [&](int, int) { return std::uint8_t(random()); });
    Array2<BytePair> output = createArray<BytePair, 2>(domainOf(input));
    harness::ProgressLog log;

    const Rect domain = rankCorrelate(output, input, createFilledArray<int>(makeRect(0, 0, 1, 0), 1),
                                      blitz::TinyVector<float, 2>(0, 1), 0, 255, log.range());

    // An element two rows high leaves 300 of the 301 rows. Reports come after the first row and
    // 256 rows later; the next would fall at 513, past the end.
    EXPECT_EQ(log.positions, (std::vector{1 / 300.0f, 257 / 300.0f}));
    forEachIndex(domain,
                 [&](int r, int c) { ASSERT_EQ(output(r, c)[1], std::max(input(r, c), input(r + 1, c))); });
}

} // namespace
} // namespace morphology
