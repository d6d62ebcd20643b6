/*
 * Tests how palette colours are grouped into clusters, from the matrix algebra upwards. A
 * cluster's colours yield sums and moments, these yield an eigenvalue and an axis, and the axis
 * decides where the cluster is split or its colours condensed. Penalties are then read through a
 * PaletteRow built over a cluster. Expected values are worked by hand for small sets, while seeded
 * random colours check properties that must hold in general.
 */
#include "matting/Cluster.h"

#include "matting/PaletteRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace tarvik::matting;
using Colours = std::vector<PaletteColour>;

Cluster clusterOf(Colours colours)
{
    Cluster cluster;
    cluster.colours = std::move(colours);
    // The statistics derive from the colours, so they must be computed after the colours are in
    // place.
    cluster.computeStatistics();
    return cluster;
}

std::vector<double> penaltiesOf(const Colours& colours)
{
    // Declared before the row, which is given its address, so that it outlives the row.
    const Cluster cluster = clusterOf(colours);
    PaletteRow row;
    row.append(0, {&cluster, 1});
    std::vector<double> penalties;
    for (const Candidate& member : row.at(0).members(0))
        penalties.push_back(member.penalty);
    return penalties;
}

TEST(LinearAlgebra, AdjugateAndProducts)
{
    // The three diagonal elements come first, then 01, 12 and 02. The first cofactor is 3 * 7 - 5
    // * 5 = -4, and the determinant is 2 * -4 + 1 * 13 + 4 * -7 = -23.
    const SymmetricMatrix m{2, 3, 7, 1, 5, 4};
    EXPECT_EQ(calculateDetInverse(m), (SymmetricMatrix{-4, -2, 5, 13, -6, -7}));
    EXPECT_EQ(determinant(m, calculateDetInverse(m)), -23);
    EXPECT_EQ(calculateSumOfProducts(Colours{{1, 2, 3}, {4, 5, 6}}),
              (SymmetricMatrix{17, 29, 45, 22, 36, 27}));
    // 65535 squared exceeds a 32-bit int, to which 16-bit channels are promoted, so the product
    // must be formed in a wider type.
    EXPECT_EQ(calculateSumOfProducts(Colours{{65535, 65535, 0}}).m01, 4294836225.0);
}

TEST(LinearAlgebra, LargestRootOnEveryBranch)
{
    // The coefficients are those of x³ + ax² + bx + c. The rows cover three distinct roots (1, 2,
    // 3), double roots above and below the single one, a triple root and a lone real root.
    for (const auto& [a, b, c, root] : std::vector<std::array<double, 4>>{{-6, 11, -6, 3},
                                                                          {0, 0, -1, 1},
                                                                          {0, -3, 2, 1},
                                                                          {-3, 0, 4, 2},
                                                                          {0, 0, 0, 0},
                                                                          {0, 1, 0, 0},
                                                                          {0, -1, 0, 1}})
        EXPECT_NEAR(findMaxRealRoot(a, b, c), root, 1e-12);

    // A double root at 0, as of colours on a line, leaves the discriminant to rounding.
    for (double root = 0.1; root < 1e9; root *= 1.01)
        ASSERT_NEAR(findMaxRealRoot(-root, 0, 0), root, root * 1e-6);
}

TEST(Cluster, SplitsAlongItsAxisOnlyWhenTheMeansAreFarEnoughApart)
{
    Cluster cluster = clusterOf({{0, 0, 0}, {2, 0, 0}});
    // Moments are sums, not averages: the deviations of -1 and 1 from the mean give 1 + 1 = 2. The
    // axis is not scaled to unit length.
    EXPECT_NEAR(cluster.eigenvalue, 2, 1e-12);
    EXPECT_NEAR(cluster.axis[0], 4, 1e-12);

    // The means are exactly 2 apart, which is not more than the distance asked for, so nothing
    // moves. A split that does happen returns one part and leaves the other in the cluster, with
    // its statistics renewed.
    EXPECT_TRUE(cluster.split(2).colours.empty());
    EXPECT_EQ(cluster.colours.size(), 2u);
    EXPECT_EQ(cluster.split(1).colours, (Colours{{2, 0, 0}}));
    EXPECT_EQ(cluster.colours, (Colours{{0, 0, 0}}));
    EXPECT_EQ(cluster.eigenvalue, 0);
}

TEST(Cluster, BothPartsOfASplitHoldTheStatisticsOfTheirOwnColoursInTheirOrder)
{
    std::mt19937 random(3);
    // Looks for each colour beyond the last match, so a part passes only as a subsequence of the
    // whole.
    const auto inOrder = [](const Colours& part, const Colours& whole) {
        auto next = whole.begin();
        for (const PaletteColour& colour : part) {
            next = std::find(next, whole.end(), colour);
            if (next++ == whole.end())
                return false;
        }
        return true;
    };
    const auto sameStatistics = [](const Cluster& cluster) {
        const Cluster fresh = clusterOf(cluster.colours);
        // Compared exactly: statistics carried over with a different rounding would fail.
        return cluster.sums == fresh.sums && cluster.moments == fresh.moments &&
               cluster.eigenvalue == fresh.eigenvalue && cluster.axis == fresh.axis;
    };
    for (const std::uint16_t top : {std::uint16_t(255), std::uint16_t(65535)}) {
        Colours colours;
        for (int index = 0; index < 3000; ++index) {
            colours.push_back({std::uint16_t(random() % (top + 1u)), std::uint16_t(random() % (top + 1u)),
                               std::uint16_t(random() % (top + 1u))});
        }
        // With a distance of 0 only the limit on clusters ends the splitting.
        const std::vector<Cluster> parts = splitPalette(clusterOf(colours), 0);
        ASSERT_EQ(parts.size(), maxClusters);
        std::size_t count = 0;
        for (const Cluster& part : parts) {
            EXPECT_TRUE(sameStatistics(part));
            EXPECT_TRUE(inOrder(part.colours, colours));
            count += part.colours.size();
        }
        EXPECT_EQ(count, colours.size());
    }
}

TEST(Cluster, CondensesToTruncatedMeansAndNeverToTooMany)
{
    // The colours are √3, about 1.73, apart. At 1.8 they merge, and their mean of 1.5 is truncated
    // to 1, while at 1.7 both stay.
    for (const auto& [distance, expected] :
         {std::pair(1.8, Colours{{1, 1, 1}}), std::pair(1.7, Colours{{1, 1, 1}, {2, 2, 2}})}) {
        Cluster cluster = clusterOf({{1, 1, 1}, {2, 2, 2}});
        condense(cluster, distance);
        EXPECT_EQ(cluster.colours, expected);
    }

    Colours greys;
    for (std::uint16_t grey = 0; grey < 200; ++grey)
        greys.push_back({grey, grey, grey});
    EXPECT_EQ(splitPalette(clusterOf(greys), 1).size(), maxClusters);
    // The halves have means 100 levels apart in each channel, about 173 in all, and are split.
    // Quarters would be only about 87 apart, below the 100 required.
    EXPECT_EQ(splitPalette(clusterOf(greys), 100).size(), 2u);
}

TEST(Cluster, PenaltiesAreMahalanobisDistancesAndNeverRewards)
{
    // The mean is 0.5 in each channel and the moments have 3 on the diagonal and -1 beside it,
    // which gives this colour a distance of 0.75. The penalty is its negative.
    EXPECT_NEAR(penaltiesOf({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}})[1], -0.75, 1e-12);

    std::mt19937 random(1);
    // The third channel is the sum of the others, so the moments are singular and the determinant
    // is zero but for rounding. At most 59998, the sum fits 16 bits.
    const auto inAPlane = [&] {
        const auto a = std::uint16_t(random() % 30000), b = std::uint16_t(random() % 30000);
        return PaletteColour{a, b, std::uint16_t(a + b)};
    };
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(penaltiesOf({inAPlane(), inAPlane(), inAPlane()}), std::vector(3, 0.0));
        // Rounding may leave a tiny determinant of either sign here, yet no penalty may turn
        // positive.
        ASSERT_LE(std::ranges::max(penaltiesOf({inAPlane(), inAPlane(), inAPlane(), inAPlane(), inAPlane()})),
                  0);
    }
}

} // namespace
