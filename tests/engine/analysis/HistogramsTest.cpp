/*
 * Compares local histograms with a direct computation, and checks how sums saturate and how
 * histograms split into classes. The reference works in two stages: slowCell spreads the pixel
 * squares of one grid cell over bins as wide as that cell's value range requires, and slowWindow
 * adds the cells around a position after bringing them to a common bin width. Rows are requested
 * all at once and in ranges, and both must match.
 */
#include "Pictures.h"
#include "classification/analysis/localHistograms.h"
#include "morphology/domains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory_resource>
#include <utility>
#include <vector>

namespace classification::test {
namespace {

using watershed::HistogramRow;

// A histogram whose bin width is 1 << shift values. The range must be covered completely before
// pieces are added, because the shift decides the bin numbers.
struct SlowHistogram {
    int min = 255;
    int max = 0;
    int shift = 0;
    std::map<int, int> counts;

    void cover(int low, int high, int binBits)
    {
        min = std::min(min, low);
        max = std::max(max, high);
        // With 4 bin bits, a range of 100 gives 6 - 4 + 1 = 3, so bins of 8 values. The inner
        // maximum keeps a range of 0 away from ilogb.
        shift = std::max(0, std::ilogb(std::max(max - min, 1)) - binBits + 1);
    }

    // Spreads a weight over the values low to high. With wholeBins the values already are bin
    // numbers. Otherwise the division is done with `shift` extra bits: values 3 to 6 with weight
    // 1024 and shift 1 give 2048 / 3 = 682 per value, so bins 1, 2 and 3 receive 341, 682 and 341.
    void addPiece(int low, int high, int weight, bool wholeBins)
    {
        const int divisor = std::max(high - low, 1);
        std::map<int, int> valuesInBin;
        for (int value = low; value <= high; ++value)
            ++valuesInBin[wholeBins ? value : value >> shift];
        for (const auto& [bin, values] : valuesInBin)
            counts[bin] += wholeBins ? weight / divisor : (weight << shift) / divisor * values >> shift;
    }
};

SlowHistogram slowCell(const FeatureArray& features, int k, int i, int j,
                       const SegmentationSettings& settings)
{
    const int s = settings.spacing;
    // Cells share their border pixels, because each reaches to the first row and column of the
    // next. The squares leave out the last row and column, so r + 1 and c + 1 stay inside the
    // picture.
    const Rect corners = intersection(makeRect(i * s, j * s, i * s + s, j * s + s), domainOf(features));
    const Rect squares = morphology::minkowskySub(corners, makeRect(-1, -1, 0, 0));
    SlowHistogram cell;
    forEachIndex(corners, [&](int r, int c) {
        cell.cover(features(r, c)[k], features(r, c)[k], settings.colourBits);
    });

    const bool wholeBins = settings.interpolation % 2 == 1;
    forEachIndex(squares, [&](int r, int c) {
        std::array<int, 4> v{features(r, c)[k], features(r, c + 1)[k], features(r + 1, c)[k],
                             features(r + 1, c + 1)[k]};
        // Odd interpolations reduce values to bins before interpolating, so cover() must have seen
        // all the corners by now.
        for (int& value : v)
            value >>= wholeBins ? cell.shift : 0;
        std::ranges::sort(v);
        if (settings.interpolation < InterpolationMedian) {
            cell.addPiece(v[0], v[3], 1024, wholeBins);
        } else {
            // The two halves meet at the median: 2, 5, 8, 10 gives pieces 2 to 6 and 7 to 10,
            // while 2, 4, 6, 10 gives 2 to 5 and 5 to 10.
            cell.addPiece(v[0], (v[1] + v[2]) >> 1, 512, wholeBins);
            cell.addPiece((v[1] + v[2] + 1) >> 1, v[3], 512, wholeBins);
        }
    });
    const int first = cell.min >> cell.shift, last = cell.max >> cell.shift;
    // A cell without squares spreads 1024 evenly over its range, for instance 256 on each of four
    // bins.
    for (int bin = first; empty(squares) && bin <= last; ++bin)
        cell.counts[bin] = 1024 / (last - first + 1);
    return cell;
}

std::vector<int> slowWindow(const FeatureArray& features, int k, int i, int j,
                            const SegmentationSettings& settings)
{
    const Rect grid = domainOf(features) / settings.spacing;
    Index first, last;
    for (int axis = 0; axis < 2; ++axis) {
        // At the edge the window moves inwards instead of shrinking. With grid rows 1 to 4 and
        // overlap 1, row 1 uses rows 1 to 3 and row 4 uses 2 to 4. It is shorter only where the
        // grid itself is.
        const int length = std::min(2 * settings.overlap + 1, extent(grid, axis));
        last[axis] =
            std::clamp((axis ? j : i) + length / 2, grid.lbound(axis) + length - 1, grid.ubound(axis));
        first[axis] = last[axis] - length + 1;
    }
    std::vector<SlowHistogram> cells;
    SlowHistogram sum;
    forEachIndex(Rect(first, last), [&](int r, int c) {
        cells.push_back(slowCell(features, k, r, c, settings));
        sum.cover(cells.back().min, cells.back().max, settings.colourBits);
    });
    // The common range contains each cell's range, so sum.shift is at least cell.shift and the
    // shift below is never negative.
    std::vector<int> counts((sum.max >> sum.shift) - (sum.min >> sum.shift) + 1);
    for (const SlowHistogram& cell : cells) {
        for (const auto& [bin, count] : cell.counts)
            counts.at((bin >> (sum.shift - cell.shift)) - (sum.min >> sum.shift)) += count;
    }
    // The end bins hold the smallest and largest value, so they keep a count of at least 1 even if
    // scaling rounds them to 0.
    for (int& count : counts)
        count = std::max(count >> sum.shift, int(&count == &counts.front() || &count == &counts.back()));
    return counts;
}

TEST(LocalHistograms, EqualSumsOverTheirWindows)
{
    // Rows 5..16 and columns 11..25: at spacing 4 the grid is 4 x 5, and its last row has no squares.
    const FeatureArray features = noisyFeatures(15, 12);
    const std::array<int, 4> cases[] = {{0, 4, 4, 1}, {1, 4, 4, 1}, {2, 3, 5, 0},
                                        {3, 4, 4, 2}, {0, 0, 2, 1}, {2, 8, 4, 3}};
    for (const auto& [interpolation, colourBits, spacing, overlap] : cases) {
        const SegmentationSettings settings{
            .colourBits = colourBits, .interpolation = interpolation, .spacing = spacing, .overlap = overlap};
        const Rect grid = domainOf(features) / spacing;
        for (const int channel : {0, 5}) {
            const std::vector<HistogramRow> whole = localHistograms(features, channel, settings);
            ASSERT_EQ(localHistogramRows(features, settings), heightOf(grid));
            // Ranges of rows of every length, which side by side make up the grid.
            std::vector<HistogramRow> inRanges;
            // Lengths grow by one each time: a grid of 4 rows is requested as 0 to 1, 1 to 3 and 3
            // to 4, the last range cut at the end. Rows count from 0 here, not from the grid's
            // lower bound.
            for (int first = 0, length = 1; first < heightOf(grid); first += length++) {
                const int end = std::min(first + length, heightOf(grid));
                for (HistogramRow& row : localHistograms(features, channel, settings, first, end,
                                                         std::pmr::get_default_resource()))
                    inRanges.push_back(std::move(row));
            }
            for (const std::vector<HistogramRow>* rows : std::array{&whole, &std::as_const(inRanges)}) {
                ASSERT_EQ(rows->size(), std::size_t(heightOf(grid)));
                forEachIndex(grid, [&](int i, int j) {
                    const std::span<const int> counts =
                        rows->at(i - grid.lbound(0))[j - grid.lbound(1)].counts;
                    ASSERT_EQ(std::vector(counts.begin(), counts.end()),
                              slowWindow(features, channel, i, j, settings))
                        << "interpolation " << settings.interpolation << " at " << i << ", " << j
                        << (rows == &whole ? "" : " in ranges");
                });
            }
        }
    }
}

/// A row of one histogram, whose bins are single values from 10 on.
HistogramRow rowOf(const std::vector<int>& counts)
{
    HistogramRow row;
    std::ranges::copy(counts, row.append({10, std::uint8_t(9 + counts.size()), 0}).begin());
    return row;
}

TEST(LocalHistograms, SumsSaturate)
{
    constexpr int most = std::numeric_limits<int>::max();
    const HistogramRow term = rowOf({most - 1, 3});
    HistogramRow result;
    // Doubling most - 1 would overflow an int, so the first sum stays at the maximum, while 3 + 3
    // is added as usual.
    const std::span<int> sums = watershed::HistogramConvolveFastOp{5}(result, std::array{term[0], term[0]});
    EXPECT_EQ(std::vector(sums.begin(), sums.end()), (std::vector{most, 6}));
}

TEST(HistogramClasses, SplitAtValleysAndRankThemByTheWeakerPeak)
{
    struct Case {
        std::vector<int> counts;
        std::vector<int> valleyBins;
        std::array<int, 3> main; ///< Its valley bin, lower peak count and peak spacing.
    };
    const Case cases[] = {
        {{7}, {256}, {}},
        {{1, 5, 9, 9, 2}, {256}, {}},
        {{10, 5, 11}, {256}, {}},                                   // no drop by more than 2
        {{11, 5, 10}, {256}, {}},                                   // no such rise
        {{9, 2, 2, 8, 8}, {11, 256}, {11, 8, 3}},                   // the lower of equal bins
        {{9, 2, 9, 2, 9}, {11, 13, 256}, {11, 9, 2}},               // the first of equal valleys
        {{90, 1, 90, 0, 1, 0, 90}, {11, 13, 15, 256}, {13, 90, 4}}, // an empty valley beats all
        {{50, 4, 9, 3, 40}, {11, 13, 256}, {13, 40, 4}},            // looks left past a shallower valley
        {{50, 3, 9, 4, 40}, {11, 13, 256}, {11, 40, 4}},            // and right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.counts));
        // The 2 is a factor: going from 10 to 5 or from 5 to 10 is exactly twofold and does not
        // yet make a valley.
        const ClassRow row(rowOf(c.counts), 2);
        std::vector<int> valleyBins;
        for (const HistogramClass& found : row[0].classes)
            valleyBins.push_back(found.valleyBin);
        EXPECT_EQ(valleyBins, c.valleyBins);
        std::array<int, 3> main{};
        // Without a valley mainClass is null, and main stays at the zeros that `{}` gives in the
        // table.
        if (const HistogramClass* found = row[0].mainClass)
            main = {found->valleyBin, found->lowerPeakCount, found->peakSpacing};
        EXPECT_EQ(main, c.main);
    }
}

} // namespace
} // namespace classification::test
