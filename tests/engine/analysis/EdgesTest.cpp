/*
 * Checks the engine's edge image against a slow, direct calculation in double precision, on a
 * picture with both noise and a soft edge. The fixture segments the picture and builds its own
 * table of histogram classes for each channel and grid node. From that table, density leads
 * through interpolation to the peak and valley levels, and edgeWidthAt to the distances. The
 * histograms and their classes come from the engine's own code, so the tests check what is made
 * from them.
 */
#include "Pictures.h"
#include "classification/analysis/localHistograms.h"
#include "morphology/domains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace classification::test {
namespace {

FeatureArray noiseAboveASoftEdge()
{
    FeatureArray features = noisyFeatures(30, 70);
    forEachIndex(makeRect(35, 11, 74, 40), [&](int r, int c) {
        // The ramp softens downwards: between the limits, grey rises by 55 a column in row 35 but
        // by only 16 in row 74.
        const int grey = std::clamp(100 + (c - 22) * (90 - r), 20, 200);
        features(r, c) = Feature(grey, grey / 2, 0, 255 - grey, 9, grey / 3);
    });
    return features;
}

/// A segmentation beside the obvious way to work out its edge image, in double precision.
class EdgeImage : public testing::Test {
protected:
    EdgeImage()
    {
        segmentation.settings = settings;
        segmentation.setFeatures(features);
        segmentation.segment({});
        for (int k = 0; k < featureChannels; ++k) {
            for (const auto& row : localHistograms(features, k, settings))
                classes[k].emplace_back(row, settings.featureTolerance);
        }
    }

    HistogramClasses classesAt(int k, int i, int j) const
    {
        // Nodes beyond the grid take the classes of the nearest border node, which interpolate
        // needs at the picture's rim. The table counts from 0, the grid from its lower bound.
        return classes[k][std::clamp(i, grid.lbound(0), grid.ubound(0)) - grid.lbound(0)]
                      [std::clamp(j, grid.lbound(1), grid.ubound(1)) - grid.lbound(1)];
    }

    /// Between the nodes around pixel (r, c), `offset` pixels beyond its centre.
    double interpolate(int r, int c, double offset, auto valueAt) const
    {
        // Node i has its centre at (i + 0.5) * spacing pixels. With a spacing of 4, row 5 gives y
        // = 5.5 / 4 - 0.5 = 0.875, between nodes 0 and 1; row 0 gives -0.375, which floor takes to
        // node -1 where a cast alone would give 0.
        const double y = (r + 0.5) / settings.spacing - 0.5, x = (c + 0.5) / settings.spacing - 0.5;
        const int i = int(std::floor(y)), j = int(std::floor(x));
        const double v = y - i + offset / settings.spacing, u = x - j + offset / settings.spacing;
        return (1 - v) * ((1 - u) * valueAt(i, j) + u * valueAt(i, j + 1)) +
               v * ((1 - u) * valueAt(i + 1, j) + u * valueAt(i + 1, j + 1));
    }

    // Looks for the deepest valley between the lowest and highest of four neighbouring pixels. A
    // valley count of 10 beside a lower peak of 50 has depth 5, and yields 50 for PeakLevel and 10
    // for ValleyLevel. With no valley between the values, both levels get the peak count of the
    // class they share.
    double density(int k, int i, int j, int r, int c, EdgeByte which) const
    {
        const HistogramClasses histogram = classesAt(k, i, j);
        const auto [low, high] = std::minmax(
            {features(r, c)[k], features(r, c + 1)[k], features(r + 1, c)[k], features(r + 1, c + 1)[k]});
        double deepest = 0, found = 0;
        for (const HistogramClass& mode : histogram.classes) {
            if (mode.valleyBin < low >> histogram.shift)
                continue;
            if (mode.valleyBin >= high >> histogram.shift)
                return deepest > 0 ? found : mode.peakCount;
            const double valley = std::max(mode.valleyCount, 1);
            if (mode.lowerPeakCount / valley > deepest) {
                deepest = mode.lowerPeakCount / valley;
                found = which == PeakLevel ? mode.lowerPeakCount : valley;
            }
        }
        return 0;
    }

    Array2<double> squareLevels(EdgeByte which) const
    {
        return tabulate(morphology::minkowskySub(domain, makeRect(-1, -1, 0, 0)), [&](int r, int c) {
            return interpolate(r, c, 0.5, [&](int i, int j) {
                double sum = 0;
                for (int k = 0; k < featureChannels; ++k)
                    sum += std::pow(density(k, i, j, r, c, which), -2);
                // The sparsest channel weighs most: densities of 10 and 100 alone would give
                // 2.298, close to ln 10 = 2.303.
                return -0.5 * std::log(sum);
            });
        });
    }

    /// The width of an edge at a node, in pixels.
    double edgeWidthAt(int i, int j) const
    {
        double spacings = 0, sparseness = 0;
        for (int k = 0; k < featureChannels; ++k) {
            if (const HistogramClass* main = classesAt(k, i, j).mainClass) {
                spacings += std::pow(main->peakSpacing << classesAt(k, i, j).shift, 2);
                sparseness += std::pow(main->valleyCount, -2);
            }
        }
        // One channel with peaks 64 apart and a valley count of 960 gives 64 * 960 / (3072 * 4) =
        // 5 pixels. Without a main class in any channel this is 0 / 0, so the next line tests for
        // that before using it.
        const double width = std::sqrt(spacings / sparseness) / (1024 * 3 * settings.spacing);
        return spacings == 0 ? 8 : std::clamp(width, 2.0, 8.0);
    }

    // An even spacing keeps the pixel centres off the nodes, where rounding would choose the neighbours.
    const SegmentationSettings settings = [] {
        SegmentationSettings usual = usualSettings();
        usual.spacing = 4;
        return usual;
    }();
    // The order of these members matters: domain is taken from features, and grid from domain and
    // settings.
    const FeatureArray features = noiseAboveASoftEdge();
    const Rect domain = domainOf(features);
    const Rect grid = domain / settings.spacing;
    Segmentation segmentation;
    Vec<std::vector<ClassRow>, featureChannels> classes;
};

TEST_F(EdgeImage, LevelsAreTheExtremesOfTheSquaresAroundEachPixel)
{
    const Array2<double> peaks = squareLevels(PeakLevel), valleys = squareLevels(ValleyLevel);
    const double lowest = min(valleys), scale = 255.99 / (max(peaks) - lowest);
    EXPECT_NEAR(segmentation.edgeScale, scale, 0.001);

    forEachIndex(morphology::expand(domain, 2), [&](int row, int column) {
        const int r = std::clamp(row, domain.lbound(0) + 1, domain.ubound(0) - 1);
        const int c = std::clamp(column, domain.lbound(1) + 1, domain.ubound(1) - 1);
        const Rect around = makeRect(r - 1, c - 1, r, c);
        const EdgePixel pixel = segmentation.edgeData(row, column);
        // The stored byte is the level rounded down, so adding 0.5 centres it on the values it
        // stands for and leaves 0.01 for rounding errors.
        ASSERT_NEAR(pixel[PeakLevel] + 0.5, (max(peaks(around)) - lowest) * scale, 0.51);
        ASSERT_NEAR(pixel[ValleyLevel] + 0.5, (min(valleys(around)) - lowest) * scale, 0.51);
    });
}

TEST_F(EdgeImage, DistancesAreTheLowestConeOverTheNodesWidths)
{
    const Array2<double> widths = tabulate(domain, [&](int r, int c) {
        return interpolate(r, c, 0, [&](int i, int j) { return edgeWidthAt(i, j); });
    });
    ASSERT_GT(max(widths) - min(widths), 3);

    forEachIndex(domain, [&](int row, int column) {
        double lowest = 255;
        // A reach of 13 pixels is enough: widths lie between 2 and 8, and 13 straight steps add 13
        // * 70 / 145.54 = 6.25, more than the 6 that a narrower edge could save.
        forEachIndex(intersection(domain, morphology::expand(makeRect(row, column, row, column), 13)),
                     [&](int r, int c) {
                         const auto [diagonal, all] = std::minmax({std::abs(r - row), std::abs(c - column)});
                         lowest = std::min(lowest,
                                           widths(r, c) + (99 * diagonal + 70 * (all - diagonal)) / 145.54);
                     });
        // The engine's scale is rounded to a whole divisor.
        ASSERT_NEAR(segmentation.distances(row, column), lowest, 0.57);
    });
    EXPECT_EQ(segmentation.edgeData(segmentation.edgeData.lbound())[GeodesicDistance],
              segmentation.distances(domain.lbound()));
}

} // namespace
} // namespace classification::test
