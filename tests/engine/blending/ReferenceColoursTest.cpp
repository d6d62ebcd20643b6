/*
 * Checks the two sources of reference colours for blending: a pyramid of colour sums taken along
 * the edge of a class, and a membrane stretched between the pixels of a class. getOctaves adds the
 * edge pixels into cells of 2 by 2 pixels and halves the grid until one cell is left; search then
 * reads that pyramid at a pixel, from fine to coarse. Small grids have sums worked out by hand,
 * while a large random one is compared with octavesInOnePass, a dense and sequential model. The
 * membrane is fitted in one call and in many steps, which must agree exactly.
 */
#include "classification/blending/membrane.h"
#include "classification/blending/octaves.h"

#include "engine/harness/Grids.h"
#include "morphology/domains.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace classification;
using namespace harness;

// The product is cut to a byte, so step times the last column must stay below 256 for the grey to
// grow steadily.
ColourArray<std::uint8_t> greyByColumn(const Rect& area, int step)
{
    return tabulate(area, [=](int, int column) {
        const auto grey = std::uint8_t(step * column);
        return Colour8{{grey, grey, grey, 255}};
    });
}

TEST(Octaves, SumOnlyTheEdgeOfAClassUpToASingleCell)
{
    const ByteArray status = statusGrid(std::vector<std::string>(10, "KKKKbbbbDD"));
    const Rect area = domainOf(status);
    ProgressLog log;
    const auto pyramid =
        getOctaves(status, area, PxStForeground, greyByColumn(area, 25), 128.50197f, log.range());

    ASSERT_EQ(pyramid.size(), 4u);
    EXPECT_TRUE(pyramid[1].domain() == makeRect(0, 0, 2, 2));
    // Only column 3 has a neighbour that isn't Keep, as the border of the image makes no edge. Its
    // grey is 3 * 25 = 75, and 75 * 128.50197 = 9637.6 is truncated to 9637 before the ten rows
    // are added.
    EXPECT_EQ(pyramid[3](0, 0), (ColourSum{96370, 96370, 96370, 10}))
        << "ten times 75, widened and truncated";
    // The finest level takes 0.8 of the range and each coarser one half of what remains; the last
    // report closes the gap to 1.
    EXPECT_EQ(log.positions, (std::vector{0.8f, 0.9f, 0.95f, 0.975f, 1.0f}));

    const auto inside =
        getOctaves(status, makeRect(0, 0, 9, 3), PxStForeground, greyByColumn(area, 25), 1, {});
    EXPECT_TRUE(inside.empty()) << "what lies outside the domain makes no edge";
    EXPECT_EQ(search({1, 1}, inside), ColourSum{});
}

using DenseLevel = Array2<ColourSum>;

/// The pyramid as one pass over the rows makes it, every cell of every level in memory: the cells of a level
/// listed in the order of their first pixel, and each coarser level added up in the order of that list.
std::vector<DenseLevel> octavesInOnePass(const ByteArray& status, const Rect& domain,
                                         const ColourArray<std::uint8_t>& colours, float channelFactor)
{
    std::vector<Index> listed;
    const auto add = [](DenseLevel& level, std::vector<Index>& list, const Index& finer,
                        const ColourSum& sum) {
        ColourSum& cell = level(finer[0] / 2, finer[1] / 2);
        // A count of zero marks a cell not met before, since whatever is added brings a count of
        // at least one. This keeps each cell in the list once, in the order of first arrival.
        if (cell[sumCount] == 0)
            list.emplace_back(finer[0] / 2, finer[1] / 2);
        for (int k = 0; k < 4; ++k)
            cell[k] += sum[k];
    };
    const auto emptyLevel = [](const Rect& finer) {
        DenseLevel level = createArray<ColourSum, 2>(finer / 2);
        fill(level, domainOf(level), ColourSum{});
        return level;
    };
    const auto isKeep = [&](int row, int column) {
        // Clamping gives a pixel on the border itself as its outer neighbour, so the limits of the
        // domain never look like an edge.
        return (status(std::clamp(row, domain.lbound(0), domain.ubound(0)),
                       std::clamp(column, domain.lbound(1), domain.ubound(1))) &
                PxStForeground) != 0;
    };
    DenseLevel finest = emptyLevel(domain);
    forEachIndex(domain, [&](int row, int column) {
        if (!isKeep(row, column) || (isKeep(row - 1, column) && isKeep(row + 1, column) &&
                                     isKeep(row, column - 1) && isKeep(row, column + 1)))
            return;
        const auto channel = [&](int k) {
            // Truncation comes before the sum, pixel by pixel; truncating a finished sum would
            // give other values.
            return std::trunc(float(colours(row, column)[k]) * channelFactor);
        };
        add(finest, listed, Index(row, column), {channel(0), channel(1), channel(2), 1});
    });
    std::vector<DenseLevel> pyramid{finest};
    while (pyramid.back().size() > 1) {
        DenseLevel coarser = emptyLevel(domainOf(pyramid.back()));
        std::vector<Index> next;
        // The list, not the rows of the level, sets the order of addition. Once sums are rounded,
        // another order could give another last digit.
        for (const Index& cell : listed)
            add(coarser, next, cell, pyramid.back()(cell));
        pyramid.push_back(coarser);
        listed = std::move(next);
    }
    return pyramid;
}

TEST(Octaves, BandsSideBySideSumAsOnePassWould)
{
    // Tall enough for three bands of rows, the first starting on an odd row, with edges everywhere; the
    // widened channels make sums that a float rounds, so that the order of the additions shows.
    const Rect image = makeRect(0, 0, 1300, 2095), domain = makeRect(1, 3, 1299, 2090);
    std::mt19937 random(3);
    const ByteArray status = tabulate(image, [](int row, int column) {
        return std::uint8_t((row / 3 * 7 + column / 5 * 13) % 23 < 11 ? PxStForeground : PxStBackground);
    });
    const ColourArray<std::uint8_t> colours = randomColours<std::uint8_t>(image, 256, 255, random);
    const std::vector<DenseLevel> expected = octavesInOnePass(status, domain, colours, 128.50197f);

    const threads::ScopedCPUCount cpus(8);
    const ColourOctavePyramid pyramid = getOctaves(status, domain, PxStForeground, colours, 128.50197f, {});
    ASSERT_EQ(pyramid.size(), expected.size());
    for (std::size_t level = 0; level < pyramid.size(); ++level) {
        ASSERT_TRUE(pyramid[level].domain() == domainOf(expected[level])) << level;
        forEachIndex(domainOf(expected[level]), [&](int row, int column) {
            ASSERT_EQ(pyramid[level](row, column), expected[level](row, column))
                << "level " << level << " at " << row << ", " << column;
        });
    }
    // From 2^24 on a float can't hold every whole number. If the sums stayed below that, additions
    // in any order would agree and the comparison above would prove little.
    EXPECT_GT(expected.back()(expected.back().lbound())[0], float(1 << 24)) << "sums that are rounded";
}

TEST(Octaves, OnlyTheCellsNearAnEdgeHoldMemory)
{
    // A small Keep square in a wide Delete: its edge reaches one tile of each level, though the finest
    // level alone spans some four thousand.
    const Rect image = makeRect(0, 0, 1999, 1999);
    const ByteArray status = tabulate(image, [](int row, int column) {
        const bool inSquare = row >= 1000 && row < 1010 && column >= 1000 && column < 1010;
        return std::uint8_t(inSquare ? PxStForeground : PxStBackground);
    });
    const auto pyramid = getOctaves(status, image, PxStForeground, greyByColumn(image, 0), 1, {});

    // The sides of the levels are 1000, 500, 250, 125, 63, 32, 16, 8, 4, 2 and 1 cells, odd sizes
    // being rounded up.
    ASSERT_EQ(pyramid.size(), 11u);
    for (std::size_t level = 0; level < pyramid.size(); ++level)
        EXPECT_EQ(pyramid[level].tileCount(), 1u) << "level " << level;
    // The cell covers the pixels 1000 and 1001 both ways. Three of them touch the outside and
    // (1001, 1001) doesn't.
    EXPECT_EQ(pyramid[0](500, 500), (ColourSum{0, 0, 0, 3})) << "a corner of the square";
    EXPECT_EQ(pyramid[0](502, 502), ColourSum{}) << "inside it";
    EXPECT_EQ(pyramid[0](0, 999), ColourSum{}) << "far from it";
    // A square of side 10 has 4 * 10 - 4 = 36 edge pixels, so none is lost or counted twice on the
    // way up.
    EXPECT_EQ(pyramid.back()(0, 0), (ColourSum{0, 0, 0, 36}));
}

TEST(Octaves, SearchInterpolatesEachLevelAndStopsWhenItHasEnough)
{
    const ByteArray status = statusGrid(std::vector<std::string>(16, "KbbbbbbbbbbbbbbK"));
    const Rect area = domainOf(status);
    const auto pyramid = getOctaves(status, area, PxStForeground, greyByColumn(area, 10), 1, {});

    // Each cell of size s on either side holds s pixels. From column 1, the levels 2, 4 and 8 see only the
    // left side and weigh 2/16 + 4/256, which is already enough.
    EXPECT_EQ(search({8, 1}, pyramid), (ColourSum{0, 0, 0, 2 / 16.0f + 4 / 256.0f}));
    // Column 7 sees nothing before size 8, 5/8 of the left and 3/8 of the right there, and then everything.
    const float right = 3 / 4096.0f + 16 / 65536.0f, all = 8 / 4096.0f + 32 / 65536.0f;
    EXPECT_EQ(search({8, 7}, pyramid), (ColourSum{150 * right, 150 * right, 150 * right, all}));
}

TEST(MembraneColours, PendingPixelsRelaxWhileOthersKeepTheNearestColour)
{
    ByteArray status = statusGrid({"KbbbKbbK"}, PxStRegionMark);
    // Pending means marked as region and not as done. Column 5 fails the second condition and
    // column 6 the first, so each takes the colour of the nearest Keep pixel, 4 * 30 = 120 and 7 *
    // 30 = 210, while columns 1 to 3 settle on the ramp from 0 to 120.
    status(0, 5) |= PxStDoneMark;
    status(0, 6) &= ~PxStRegionMark;
    const auto field = fitMembraneColours(status, greyByColumn(domainOf(status), 30), PxStForeground, 1);

    for (int column = 1; column < 4; ++column)
        EXPECT_NEAR(field(0, column)[0], 30 * column, 2);
    EXPECT_EQ(field(0, 4)[0], 120);
    EXPECT_EQ(field(0, 5)[0], 120);
    EXPECT_EQ(field(0, 6)[0], 210);
}

TEST(MembraneColours, AFitInStepsOfAnySizeGivesTheSameColoursAndTellsItsShareInOrder)
{
    std::mt19937 random(3);
    // The domain starts at row 2 and column -3, so an index that wrongly counts from zero shows
    // up.
    ByteArray status = randomStatuses(makeRect(2, -3, 41, 50), "KDbbbbbbbbb", random);
    forEachIndex(domainOf(status), [&](int row, int column) { status(row, column) |= PxStRegionMark; });
    const auto colours = randomColours<std::uint8_t>(domainOf(status), 256, 255, random);
    const auto whole = fitMembraneColours(status, colours, PxStBackground, 0.2f);
    for (const long long work : {1LL, 30LL, 2000LL}) {
        SCOPED_TRACE(work);
        MembraneColours fit(status, colours, PxStBackground, 0.2f);
        std::vector<float> shares;
        // step() returns the share done so far, and the loop ends only when that reaches 1; the
        // fit must therefore report completion and not merely come close to it.
        while (shares.empty() || shares.back() < 1)
            shares.push_back(fit.step(work));
        EXPECT_TRUE(std::ranges::is_sorted(shares));
        EXPECT_GT(shares.size(), work < 100 ? 100u : 2u);
        ASSERT_TRUE(domainOf(fit.field()) == domainOf(whole));
        forEachIndex(domainOf(whole), [&](int row, int column) {
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(fit.field()(row, column)[k], whole(row, column)[k]) << row << ", " << column;
        });
    }
}

} // namespace
