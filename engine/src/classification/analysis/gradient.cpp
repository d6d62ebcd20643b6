// The edge image. A pixel square whose values stay within one class of the local histograms scores the
// density of that class's peak. One that crosses a valley scores the density in the valley, and so is flooded
// late.

#include "classification/Segmentation.h"

#include "classification/analysis/GridPosition.h"
#include "morphology/domains.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace classification {

namespace {

/// The rows from one progress report to the next.
constexpr int bandStep = 64;
/// Workers take less than a band at a time, so that they end together even on a small picture.
constexpr int stripRows = bandStep / 4;

using ClassGrid = Vec<std::vector<ClassRow>, featureChannels>;
using NodeClasses = Vec<HistogramClasses, featureChannels>;

/// One quantity at the peak and in the valley.
struct Levels {
    float peak;
    float valley;
};

/// The least and the greatest of each channel at a square's corners.
struct SquareRange {
    Vec<std::uint8_t, featureChannels> low;
    Vec<std::uint8_t, featureChannels> high;

    bool operator==(const SquareRange&) const = default;
};

SquareRange rangeOf(const Feature* upper, const Feature* lower)
{
    SquareRange range;
#pragma GCC unroll 6
    for (int k = 0; k < featureChannels; ++k) {
        range.low[k] = std::min(std::min(upper[0][k], upper[1][k]), std::min(lower[0][k], lower[1][k]));
        range.high[k] = std::max(std::max(upper[0][k], upper[1][k]), std::max(lower[0][k], lower[1][k]));
    }
    return range;
}

/// An empty bin counts as 1, which keeps every level finite.
float density(int count)
{
    return static_cast<float>(std::max(count, 1));
}

/// The densities for the values low..high in one histogram: those of their class's peak, or those around the
/// first of the deepest valleys between them.
Levels densities(const HistogramClasses& histogram, int low, int high)
{
    const HistogramClass* found = histogram.classes.data();
    while (found->valleyBin < low >> histogram.shift)
        ++found;
    const int highBin = high >> histogram.shift;
    if (highBin <= found->valleyBin)
        return {density(found->peakCount), density(found->peakCount)};

    Levels deepest{density(found->lowerPeakCount), density(found->valleyCount)};
    while ((++found)->valleyBin < highBin) {
        const Levels next{density(found->lowerPeakCount), density(found->valleyCount)};
        if (next.peak / next.valley > deepest.peak / deepest.valley)
            deepest = next;
    }
    return deepest;
}

/// A node of the grid as seen from the squares around it.
class Node {
public:
    void moveTo(const ClassGrid& grid, int row, int column)
    {
        for (int k = 0; k < featureChannels; ++k)
            classes_[k] = grid[k][row][column];
    }

    /// Sums the inverse squares of the channels' densities, so that the sparsest channel dominates.
    void classLevels(const SquareRange& range)
    {
        Levels sums{0, 0};
#pragma GCC unroll 6
        for (int k = 0; k < featureChannels; ++k) {
            const Levels found = densities(classes_[k], range.low[k], range.high[k]);
            sums.peak += 1 / (found.peak * found.peak);
            sums.valley += 1 / (found.valley * found.valley);
        }
        // Most squares fall into the same classes as their neighbour, and cross no valley.
        if (sums.peak != sums_.peak)
            logs_.peak = std::log(sums.peak);
        if (sums.valley != sums_.valley)
            logs_.valley = sums.valley == sums.peak ? logs_.peak : std::log(sums.valley);
        sums_ = sums;
    }

    /// The logarithms of the sums of the latest classLevels().
    const Levels& logs() const
    {
        return logs_;
    }

private:
    NodeClasses classes_{};
    Levels sums_{1, 1};
    Levels logs_{0, 0};
};

/// Works out the levels of the pixel squares, each stored at its top-left pixel.
class GradientUpdater {
public:
    GradientUpdater(const FeatureArray& features, const ClassGrid& grid, int spacing)
        : features_(features), grid_(grid),
          rows_(gridPositions(features.lbound(0), features.ubound(0), spacing)),
          columns_(gridPositions(features.lbound(1), features.ubound(1), spacing)),
          halfStep_(0.5f * (1 / static_cast<float>(spacing)))
    {}

    void computeRow(int row, Levels* levels) const
    {
        const Feature* upper = rowPointer(features_, row) + features_.lbound(1);
        const Feature* lower = rowPointer(features_, row + 1) + features_.lbound(1);
        const GridPosition y = rows_[row - features_.lbound(0)];
        Vec<Node, 4> nodes; // top left, top right, bottom left, bottom right
        SquareRange previous{};
        for (std::size_t i = 0; i + 1 < columns_.size(); ++i) {
            const GridPosition x = columns_[i];
            const bool moved = i == 0 || x.node0 != columns_[i - 1].node0 || x.node1 != columns_[i - 1].node1;
            if (moved) {
                for (int n = 0; n < 4; ++n)
                    nodes[n].moveTo(grid_, n < 2 ? y.node0 : y.node1, n % 2 == 0 ? x.node0 : x.node1);
            }
            const SquareRange range = rangeOf(upper + i, lower + i);
            if (moved || range != previous) {
                for (Node& node : nodes)
                    node.classLevels(range);
                previous = range;
            }
            // A square's centre lies half a pixel beyond that of its top-left pixel.
            const float wr = y.weight - halfStep_, wc = x.weight - halfStep_;
            const auto interpolate = [&](float Levels::*level) {
                return -0.5f * ((1 - wr) * ((1 - wc) * nodes[3].logs().*level + wc * nodes[2].logs().*level) +
                                wr * ((1 - wc) * nodes[1].logs().*level + wc * nodes[0].logs().*level));
            };
            levels[i] = {interpolate(&Levels::peak), interpolate(&Levels::valley)};
        }
    }

private:
    const FeatureArray& features_;
    const ClassGrid& grid_;
    std::vector<GridPosition> rows_;
    std::vector<GridPosition> columns_;
    float halfStep_;
};

/// The higher peak and the lower valley.
Levels extremes(const Levels& a, const Levels& b)
{
    return {std::max(a.peak, b.peak), std::min(a.valley, b.valley)};
}

/// Fills `squareLevels` on worker threads and returns its extremes.
Levels computeSquares(Array2<Levels>& squareLevels, const GradientUpdater& updater, Progress progress)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const int top = squareLevels.lbound(0), width = squareLevels.columns();
    const int stripCount = (squareLevels.rows() + stripRows - 1) / stripRows;
    std::vector<Levels> stripExtremes(stripCount, {-infinity, infinity});

    const auto computeStrip = [&](int strip) {
        const int first = top + strip * stripRows,
                  last = std::min(first + stripRows - 1, squareLevels.ubound(0));
        Levels found = stripExtremes[strip];
        for (int row = first; row <= last; ++row) {
            Levels* levels = rowPointer(squareLevels, row) + squareLevels.lbound(1);
            updater.computeRow(row, levels);
            found = std::accumulate(levels, levels + width, found, extremes);
        }
        stripExtremes[strip] = found;
    };
    const auto reportBand = [&, bandCount = (squareLevels.rows() + bandStep - 1) / bandStep](int strip) {
        if (strip * stripRows % bandStep == 0)
            progress.report(static_cast<float>(strip * stripRows / bandStep) / bandCount);
    };
    threads::runStage(threads::workersFor(squareLevels.size()), stripCount, computeStrip, reportBand);
    return std::accumulate(stripExtremes.begin(), stripExtremes.end(), stripExtremes.front(), extremes);
}

/// Gives each pixel of `inner` the extremes of the four squares that it is a corner of, as bytes.
void storeLevels(EdgeArray& edges, const Rect& inner, const Array2<Levels>& squareLevels, float lowest,
                 float scale)
{
    const auto toByte = [=](float level) {
        return saturate<std::uint8_t>(0.005f + (level - lowest) * scale);
    };
    threads::parallelBands(inner, [&](const Rect& band) {
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const Levels* upper = rowPointer(squareLevels, row - 1);
            const Levels* lower = rowPointer(squareLevels, row);
            EdgePixel* pixels = rowPointer(edges, row);
            for (int x = band.lbound(1), right = band.ubound(1); x <= right; ++x) {
                const Levels around =
                    extremes(extremes(upper[x - 1], upper[x]), extremes(lower[x - 1], lower[x]));
                pixels[x][PeakLevel] = toByte(around.peak);
                pixels[x][ValleyLevel] = toByte(around.valley);
            }
        }
    });
}

} // namespace

bool Segmentation::updateGradient(bool force, Progress progress)
{
    const Rect padded = morphology::expand(featureDomain, border);
    if (!(domainOf(edgeData) == padded)) {
        edgeData.reference(createFilledArray<EdgePixel>(padded, EdgePixel(std::uint8_t{0})));
        edges.reference(subArray(edgeData, featureDomain));
    }
    if (!force)
        return false;

    const Rect squares = morphology::minkowskySub(featureDomain, makeRect(-1, -1, 0, 0));
    const Rect inner = morphology::minkowskySub(squares, makeRect(0, 0, 1, 1));
    Array2<Levels> squareLevels = createArray<Levels, 2>(squares);
    progress.report(0.1f);
    Levels span{0, 0};
    if (!empty(squares))
        span = computeSquares(squareLevels, {features, classes_->rows, settings.spacing},
                              progress.subRange(0.1f, 0.6f));
    progress.report(0.8f);

    edgeScale = span.peak > span.valley ? 255.99f / (span.peak - span.valley) : 1;
    if (empty(inner)) {
        fill(edgeData, padded, EdgePixel(std::uint8_t{0}));
    } else {
        storeLevels(edges, inner, squareLevels, span.valley, edgeScale);
        padd(edgeData, inner);
    }
    progress.report(0.9f);
    return true;
}

} // namespace classification
