// How wide an edge is at each pixel. Where two modes lie far apart and much of the window is spent between
// them, the edge is soft. The widths are then lowered so that they change only slowly from pixel to pixel.

#include "classification/Segmentation.h"

#include "classification/analysis/GridPosition.h"
#include "classification/analysis/localHistograms.h"
#include "morphology/domains.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cmath>

namespace classification {

namespace {

/// Chamfer weights, standing as 1 : sqrt 2.
constexpr int axialStep = 70;
constexpr int diagonalStep = 99;
constexpr float unitsPerByte = 145.54f;
constexpr float bytesPerUnit = 0.0068709636f;
constexpr int rowsPerReport = 512;

/// The range of a node's contrast, in which a width of one pixel is the weight of one row of the window.
struct ContrastScale {
    int floor;
    int ceiling;
    int divisor; ///< From contrast to chamfer units.

    explicit ContrastScale(const SegmentationSettings& settings)
    {
        const std::int64_t perPixel =
            std::int64_t{squareWeight} * (2 * settings.overlap + 1) * settings.spacing;
        floor = saturate<int>(perPixel * settings.edgeWidth);
        ceiling = saturate<int>(perPixel * std::min(4 * settings.edgeWidth, 255));
        divisor = static_cast<int>(std::ceil(static_cast<float>(perPixel) * bytesPerUnit));
    }
};

/// For one channel, the distance between the two dominant modes times the density between them.
int contrastAt(const Vec<std::vector<ClassRow>, featureChannels>& grid, int row, int column,
               const ContrastScale& scale)
{
    int squaredSpacing = 0;
    float sparseness = 0;
    for (const std::vector<ClassRow>& channel : grid) {
        const HistogramClasses histogram = channel[row][column];
        if (!histogram.mainClass)
            continue;
        const int spacing = histogram.mainClass->peakSpacing << histogram.shift;
        const auto valley = static_cast<float>(histogram.mainClass->valleyCount);
        squaredSpacing += spacing * spacing;
        sparseness += 1 / (valley * valley);
    }
    if (squaredSpacing == 0)
        return scale.ceiling;
    const int contrast = saturate<int>(std::sqrt(static_cast<float>(squaredSpacing) / sparseness));
    return std::min(scale.ceiling, std::max(scale.floor, contrast));
}

/// Interpolates `nodes`, which is indexed from 0, at the pixels of `domain`, in chamfer units.
void upsample(IntArray& widths, const Rect& domain, const FloatArray& nodes, int spacing, int divisor,
              Progress progress)
{
    const std::vector<GridPosition> rows = gridPositions(domain.lbound(0), domain.ubound(0), spacing);
    const std::vector<GridPosition> columns = gridPositions(domain.lbound(1), domain.ubound(1), spacing);
    const auto upsampleBand = [&](const Rect& band) {
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const GridPosition y = rows[row - domain.lbound(0)];
            const float* upper = rowPointer(nodes, y.node0);
            const float* lower = rowPointer(nodes, y.node1);
            int* width = rowPointer(widths, row) + domain.lbound(1);
            for (const GridPosition x : columns) {
                const float above = x.weight * upper[x.node0] + (1 - x.weight) * upper[x.node1];
                const float below = x.weight * lower[x.node0] + (1 - x.weight) * lower[x.node1];
                *width++ = saturate<int>(y.weight * above + (1 - y.weight) * below) / divisor;
            }
        }
    };
    threads::parallelBands(domain, upsampleBand, progress);
}

/// One raster pass, forward (1) or backward (-1), that lowers each pixel to an earlier neighbour plus a step.
template <int Direction>
void chamferPass(IntArray& widths, const Rect& domain, Progress progress)
{
    const Index start = Direction > 0 ? domain.lbound() : domain.ubound();
    for (int i = 0, width = widthOf(domain); i < heightOf(domain); ++i) {
        const int row = start[0] + Direction * i;
        const int* earlier = rowPointer(widths, row - Direction);
        int* line = rowPointer(widths, row);
        int previous = line[start[1] - Direction];
        for (int j = 0, x = start[1]; j < width; ++j, x += Direction) {
            const int viaEarlierRow =
                std::min(earlier[x] + axialStep, std::min(earlier[x - 1], earlier[x + 1]) + diagonalStep);
            line[x] = previous = std::min(std::min(line[x], viaEarlierRow), previous + axialStep);
        }
        if (row % rowsPerReport == 0)
            progress.report(static_cast<float>(i) / heightOf(domain));
    }
}

void geodesicDistance(IntArray& widths, const Rect& domain, Progress progress)
{
    padd(widths, domain);
    chamferPass<1>(widths, domain, progress.subRange(0, 0.5f));
    chamferPass<-1>(widths, domain, progress.subRange(0.5f, 1));
}

void storeDistances(EdgeArray& edges, const IntArray& widths)
{
    threads::parallelBands(domainOf(edges), [&](const Rect& band) {
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const int* line = rowPointer(widths, row);
            EdgePixel* pixels = rowPointer(edges, row);
            for (int x = band.lbound(1), right = band.ubound(1); x <= right; ++x)
                pixels[x][GeodesicDistance] = saturate<std::uint8_t>(line[x] / unitsPerByte + 0.5f);
        }
    });
}

} // namespace

bool Segmentation::updateDistances(bool force, Progress progress)
{
    if (!force && snapshot_.edgeWidth == settings.edgeWidth)
        return false;

    const ContrastScale scale(settings);
    const Rect grid = featureDomain / settings.spacing;
    FloatArray nodes(heightOf(grid), widthOf(grid));
    const auto measureRow = [&](int row) {
        float* line = rowPointer(nodes, row);
        for (int column = 0; column < nodes.columns(); ++column)
            line[column] = static_cast<float>(contrastAt(classes_->rows, row, column, scale));
    };
    threads::parallelFor(nodes.rows(), measureRow, {}, threads::workersFor(nodes.size()));
    progress.report(0.1f);

    IntArray widths = createArray<int, 2>(morphology::expand(featureDomain, 1));
    upsample(widths, featureDomain, nodes, settings.spacing, scale.divisor, progress.subRange(0.1f, 0.5f));
    geodesicDistance(widths, featureDomain, progress.subRange(0.5f, 1));

    storeDistances(edges, widths);
    padd(edgeData, featureDomain);
    distances.reference(edges[int{GeodesicDistance}]);
    return true;
}

} // namespace classification
