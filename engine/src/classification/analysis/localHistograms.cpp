/*
 * Turns one channel of a picture into a histogram for each node of a coarse grid. `CellStrip`
 * unpacks the pixels under one row of cells and walks over their squares, `addSquare` turns a
 * square into one or two ranges of values, and `CellWeights` gathers these as differences that a
 * running sum later makes into counts. The ranged `localHistograms` then adds up cells over a
 * window, first down the columns and then across, and scales the sums to weights per value. Cell
 * rows are kept while the window still covers them, so each is built once per call.
 */
#include "classification/analysis/localHistograms.h"

#include "morphology/domains.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace classification {

using watershed::Binning;
using watershed::Histogram1D;
using watershed::HistogramRow;

namespace {

/// (squareWeight << shift) / max(gap, 1), by shift and gap. Dividing would take as long as all the rest.
constexpr auto squareShares = [] {
    // The shifts 0 to 8 serve bins of 1 to 256 values. A gap of 0 takes the full weight, as a gap
    // of 1 does, which avoids a division by zero.
    std::array<std::array<int, 256>, 9> shares{};
    for (int shift = 0; shift < std::ssize(shares); ++shift) {
        for (int gap = 0; gap < std::ssize(shares[shift]); ++gap)
            shares[shift][gap] = (squareWeight << shift) / std::max(gap, 1);
    }
    return shares;
}();

/// Gathers the weights of one cell.
class CellWeights {
public:
    explicit CellWeights(Binning binning) : binning_(binning), shift_(binning.shift)
    {
        // Only the entries for this binning are cleared, and the rest of `steps_` stays
        // uninitialised, so ranges must lie within the binning. The one entry more takes the step
        // down after the last bin.
        std::fill_n(steps_.begin() + binning.firstBin(), binning.binCount() + 1, 0);
    }

    /// Gives each of the bins first..last an equal share of one of `parts` parts of a square.
    void addBins(int first, int last, int parts)
    {
        // The divisor is the gap: the range 10..14 gives 1024 / 4 = 256 to each of its bins. Two
        // steps record this, however long the range is.
        const int share = squareShares[0][last - first] / parts;
        steps_[first] += share;
        steps_[last + 1] -= share;
    }

    /// The same for the values low..high.
    void addValues(int low, int high, int parts)
    {
        if (shift_ == 0)
            return addBins(low, high, parts);
        const int first = low >> shift_, last = high >> shift_;
        // The weight of a bin that the range covers entirely; the end bins get the part of it that
        // matches the values covered. With shift 2, the values 5..14 touch bins 1 to 3: `wholeBin`
        // is 4096 / 9 = 455, and both end bins hold three of four values, so they get 455 * 3 >> 2
        // = 341. The running sum then reads 341, 455, 341.
        const int wholeBin = squareShares[shift_][high - low] / parts;
        // The bound `high + 1` matters when the range ends inside its first bin.
        const int firstEnd = std::min((first + 1) << shift_, high + 1);
        const int inFirst = wholeBin * (firstEnd - low) >> shift_;
        const int inLast = first == last ? wholeBin : wholeBin * (high + 1 - (last << shift_)) >> shift_;
        // With a single bin, everything but `inFirst` cancels out.
        steps_[first] += inFirst;
        steps_[first + 1] += wholeBin - inFirst;
        steps_[last] += inLast - wholeBin;
        steps_[last + 1] -= inLast;
    }

    void appendTo(HistogramRow& row) const
    {
        // The sum is kept in 64 bits and saturated only as it is stored, so a count too large for
        // an int cannot upset the bins after it.
        std::int64_t weight = 0;
        int bin = binning_.firstBin();
        for (int& count : row.append(binning_))
            count = saturate<int>(weight += steps_[bin++]);
    }

private:
    Binning binning_;
    int shift_;
    /// Each bin's weight minus that of the bin before it, so that a long range costs no more than a short
    /// one.
    std::array<std::int64_t, 257> steps_;
};

/// The values of one side of a pixel square, in order.
struct Side {
    int low;
    int high;

    Side(int a, int b) : low(std::min(a, b)), high(std::max(a, b)) {}
};

template <Interpolation Method>
void addSquare(CellWeights& weights, Side left, Side right, int shift)
{
    constexpr bool wholeBins = Method == InterpolationRangeFast || Method == InterpolationMedianFast;
    // The fast methods reduce the values to bins before anything else, so their median is one of
    // bins and not of values.
    const int drop = wholeBins ? shift : 0;
    const auto add = [&](int low, int high, int parts) {
        if constexpr (wholeBins)
            weights.addBins(low, high, parts);
        else
            weights.addValues(low, high, parts);
    };

    const int low = std::min(left.low, right.low) >> drop, high = std::max(left.high, right.high) >> drop;
    if constexpr (Method == InterpolationRange || Method == InterpolationRangeFast) {
        add(low, high, 1);
    } else {
        // The greater low and the lesser high are the two middle values of the four corners, so
        // half their sum is the median. Each side of it gets half the weight, whatever its length.
        // Corners 10, 20, 21 and 50 give the sum 41 and the ranges 10..20 and 21..50; with an even
        // sum both ranges contain the median.
        const int middleSum =
            (std::max(left.low, right.low) >> drop) + (std::min(left.high, right.high) >> drop);
        add(low, middleSum / 2, 2);
        add((middleSum + 1) / 2, high, 2);
    }
}

/// One channel of the pixels under a row of cells.
class CellStrip {
public:
    CellStrip(const FeatureArray& features, int channel, const SegmentationSettings& settings)
        : features_(features), channel_(channel), settings_(settings), width_(features.columns())
    {}

    /// Replaces `cells` by the histograms of a row of the grid.
    void build(int gridRow, HistogramRow& cells)
    {
        load(gridRow);
        cells.clear();
        const int spacing = settings_.spacing, left = features_.lbound(1), right = features_.ubound(1);
        // Neighbouring cells share a column of pixels, since a square needs the corners on both
        // its sides. The columns are passed as offsets into the strip.
        for (int node = left / spacing; node <= right / spacing; ++node)
            appendCell(cells, std::max(node * spacing, left) - left,
                       std::min((node + 1) * spacing, right) - left);
    }

private:
    void load(int gridRow)
    {
        const int top = std::max(gridRow * settings_.spacing, features_.lbound(0));
        const int bottom = std::min((gridRow + 1) * settings_.spacing, features_.ubound(0));
        // There is one row of pixels more than there are rows of squares. With a single row of
        // pixels this is 0, which `appendCell` has to handle.
        squareRows_ = bottom - top;
        values_.resize(static_cast<std::size_t>(squareRows_ + 1) * width_);
        columnMin_.assign(width_, 255);
        columnMax_.assign(width_, 0);

        std::uint8_t *value = values_.data(), *least = columnMin_.data(), *most = columnMax_.data();
        const int channel = channel_, width = width_;
        for (int row = top; row <= bottom; ++row, value += width) {
            const Feature* line = rowPointer(features_, row) + features_.lbound(1);
            for (int x = 0; x < width; ++x)
                value[x] = line[x][channel];
            for (int x = 0; x < width; ++x) {
                least[x] = std::min(least[x], value[x]);
                most[x] = std::max(most[x], value[x]);
            }
        }
    }

    /// The cell whose squares have their corners in the columns first..last of the strip.
    void appendCell(HistogramRow& cells, int first, int last) const
    {
        std::uint8_t min = 255, max = 0;
        for (int x = first; x <= last; ++x) {
            min = std::min(min, columnMin_[x]);
            max = std::max(max, columnMax_[x]);
        }
        const Binning binning = Binning::covering(min, max, settings_.colourBits);
        // A cell at the far edge may hold pixels but no whole square, as when the last column is a
        // multiple of the spacing. It gets one square's weight, spread evenly over its bins,
        // instead of an empty histogram.
        if (first == last || squareRows_ == 0) {
            std::ranges::fill(cells.append(binning), squareWeight / static_cast<int>(binning.binCount()));
            return;
        }
        switch (settings_.interpolation) {
        case InterpolationRangeFast:
            return histogramLinearApprox<InterpolationRangeFast>(cells, binning, first, last);
        case InterpolationMedian:
            return histogramLinearApprox<InterpolationMedian>(cells, binning, first, last);
        case InterpolationMedianFast:
            return histogramLinearApprox<InterpolationMedianFast>(cells, binning, first, last);
        // `InterpolationRange` and any value not listed above end up here.
        default:
            return histogramLinearApprox<InterpolationRange>(cells, binning, first, last);
        }
    }

    template <Interpolation Method>
    void histogramLinearApprox(HistogramRow& cells, Binning binning, int first, int last) const
    {
        CellWeights weights(binning);
        const std::uint8_t* upper = values_.data();
        for (int row = 0; row < squareRows_; ++row, upper += width_) {
            const std::uint8_t* lower = upper + width_;
            Side left(upper[first], lower[first]);
            for (int x = first + 1; x <= last; ++x) {
                const Side right(upper[x], lower[x]);
                addSquare<Method>(weights, left, right, binning.shift);
                // The right side serves as the left side of the next square, so each pair of
                // pixels is put in order once.
                left = right;
            }
        }
        weights.appendTo(cells);
    }

    const FeatureArray& features_;
    int channel_;
    const SegmentationSettings& settings_;
    int width_;
    int squareRows_ = 0;
    std::vector<std::uint8_t> values_;
    std::vector<std::uint8_t> columnMin_;
    std::vector<std::uint8_t> columnMax_;
};

/// The nodes that a histogram takes in along one axis of the grid.
struct Window {
    int nodeCount;
    int length;

    // The length never exceeds the node count, which keeps the upper bound in `start` from falling
    // below 0. With 10 nodes and an overlap of 2 it is 5, and the nodes 0, 5 and 9 start at 0, 3
    // and 5.
    Window(int nodes, int overlap) : nodeCount(nodes), length(std::min(2 * overlap + 1, nodes)) {}

    /// Near the ends of the grid a window stops short of them, rather than shrink.
    int start(int node) const { return std::clamp(node - (length - 1) / 2, 0, nodeCount - length); }
};

/// From weights per bin to weights per value.
void normalise(std::span<int> counts, int shift)
{
    for (int& count : counts)
        count >>= shift;
    // The shift rounds down and can leave 0 in the end bins, so they are raised to 1. `counts`
    // must not be empty.
    counts.front() = std::max(counts.front(), 1);
    counts.back() = std::max(counts.back(), 1);
}

} // namespace

int localHistogramRows(const FeatureArray& features, const SegmentationSettings& settings)
{
    return heightOf(domainOf(features) / settings.spacing);
}

std::vector<HistogramRow> localHistograms(const FeatureArray& features, int channel,
                                          const SegmentationSettings& settings,
                                          std::pmr::memory_resource* memory)
{
    return localHistograms(features, channel, settings, 0, localHistogramRows(features, settings), memory);
}

std::vector<HistogramRow> localHistograms(const FeatureArray& features, int channel,
                                          const SegmentationSettings& settings, int firstRow, int endRow,
                                          std::pmr::memory_resource* memory)
{
    const Rect grid = domainOf(features) / settings.spacing;
    const Window down(heightOf(grid), settings.overlap), across(widthOf(grid), settings.overlap);
    const watershed::HistogramConvolveFastOp sum{settings.colourBits};

    CellStrip strip(features, channel, settings);
    // A cell row's slot is its number modulo the window length. As the window starts move on by at
    // most one row at a time, a new row replaces the one that has just dropped out. The slot does
    // not depend on `firstRow`, so the terms of a window come in the same order whichever range is
    // asked for.
    std::vector<HistogramRow> cells(down.length); // the rows under the window, reused in turn
    int cellRowsBuilt = firstRow < endRow ? down.start(firstRow) : 0;
    HistogramRow columnSums, windowSums;
    std::vector<Histogram1D> terms;

    std::vector<HistogramRow> result;
    // A reversed range reserves nothing; a negative difference would become a huge unsigned size.
    result.reserve(std::max(endRow - firstRow, 0));
    for (int row = firstRow; row < endRow; ++row) {
        // Window rows count from 0, while `build` expects grid coordinates, hence the added lower
        // bound.
        for (; cellRowsBuilt < down.start(row) + down.length; ++cellRowsBuilt)
            strip.build(grid.lbound(0) + cellRowsBuilt, cells[cellRowsBuilt % down.length]);

        columnSums.clear();
        terms.resize(down.length);
        for (int column = 0; column < across.nodeCount; ++column) {
            for (int i = 0; i < down.length; ++i)
                terms[i] = cells[i][column];
            // Summing down first lets all windows across share these column sums. With an overlap
            // of 2, a node costs 5 + 5 terms rather than 25.
            sum(columnSums, terms);
        }

        windowSums.clear();
        terms.resize(across.nodeCount);
        for (int column = 0; column < across.nodeCount; ++column)
            terms[column] = columnSums[column];
        for (int column = 0; column < across.nodeCount; ++column) {
            const std::span<int> counts =
                sum(windowSums, std::span(terms).subspan(across.start(column), across.length));
            // The shift is that of the summed histogram, not that of any one cell, because cells
            // choose their binning from their own values.
            normalise(counts, windowSums[column].shift);
        }
        result.emplace_back(windowSums, memory);
    }
    return result;
}

} // namespace classification
