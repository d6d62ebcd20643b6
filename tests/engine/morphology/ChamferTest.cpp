/*
 * Checks the routines that fill in unknown colours: a two-pass distance transform that carries the
 * colour of a nearest known pixel along, a relaxation that draws open pixels towards the mean of
 * their neighbours, and the list of neighbours inside a rectangle. Expected values come from a
 * closed formula, from small fixed cases, or from the same sweeps run without a pause. The
 * relaxation works in place, so its result depends on the order of the pixels.
 */
#include "morphology/Chamfer.h"

#include "engine/harness/Grids.h"
#include "morphology/NeighbourList.h"
#include "morphology/domains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

namespace {

using namespace harness;
using namespace morphology;
using Chamfer = ChamferUnboundedConnectivity5;
using FieldColour = blitz::TinyVector<unsigned char, 3>;

// Length of the cheapest path of side steps at 34, diagonals at 48 and knight's moves at 76. A
// knight's move beats a side step plus a diagonal, 82, so as many as fit are taken. For 5 rows and
// 4 columns that is one knight's move and three diagonals, 76 + 144 = 220.
int chamferDistance(int rows, int columns)
{
    const int longer = std::max(std::abs(rows), std::abs(columns));
    const int shorter = std::min(std::abs(rows), std::abs(columns));
    const int knights = std::min(shorter, longer - shorter);
    return knights * 76 + (shorter - knights) * 48 + (longer - shorter - knights) * 34;
}

TEST(Chamfer, TwoPassesGiveEveryPixelTheColourOfANearestKnownOne)
{
    const Rect domain = makeRect(3, -4, 20, 17);
    const std::vector<Index> known{{4, -4}, {11, 9}, {20, 2}, {6, 16}};
    // The margin stays infinite, so nothing outside the domain offers a shorter way. The colour 99
    // is no index into known, so a pixel left without a colour makes known.at throw.
    IntArray distances = createFilledArray<int>(expand(domain, Chamfer::reach), Chamfer::infinite);
    ColourField colours = createFilledArray<FieldColour>(domain, FieldColour(99));
    for (std::size_t k = 0; k < known.size(); ++k) {
        distances(known[k]) = 0;
        colours(known[k]) = FieldColour(std::uint8_t(k));
    }

    propagateColourForward(domain, distances, colours);
    propagateColourBackward(domain, distances, colours);

    forEachIndex(domain, [&](int row, int column) {
        const auto distanceTo = [&](const Index& p) { return chamferDistance(row - p[0], column - p[1]); };
        EXPECT_EQ(distances(row, column), distanceTo(std::ranges::min(known, {}, distanceTo)));
        // Where two known pixels are equally near, either colour passes.
        EXPECT_EQ(distances(row, column), distanceTo(known.at(colours(row, column)[2])));
    });
}

TEST(Membrane, OverRelaxesTowardsTheNeighboursThatCount)
{
    struct Case {
        std::uint8_t sideMask, endMask;
        int old, rounds, expected;
    };
    // The pixels above and below hold 100, those to the sides 200.
    for (const Case& c :
         {Case{1, 1, 0, 1, 225}, Case{1, 3, 255, 1, 98}, Case{1, 1, 0, 0, 0}, Case{1, 1, 0, 2, 113},
          Case{2, 1, 0, 1, 150}, Case{1, 2, 0, 1, 255}, Case{2, 2, 77, 5, 77}}) {
        const Rect area = makeRect(0, 0, 2, 2);
        ColourField colours = tabulate(area, [](int row, int) { return FieldColour(row == 1 ? 200 : 100); });
        ByteArray mask = tabulate(area, [&](int row, int) { return row == 1 ? c.sideMask : c.endMask; });
        colours(1, 1) = FieldColour(std::uint8_t(c.old));
        mask(1, 1) = MembraneOpen;

        // A round moves the pixel one and a half times the way to the mean of the neighbours that
        // count, then rounds and clamps. From 0 with a mean of 150 it reaches 225, and a second
        // round returns to 112.5, stored as 113. With only the sides counting, 300 is cut to 255;
        // with no neighbour counting, the pixel stays.
        membraneFit(colours, mask, makeRect(1, 1, 1, 1), c.rounds);
        EXPECT_EQ(colours(1, 1)[1], c.expected);
    }
}

TEST(Membrane, LaterPixelsOfASweepSeeEarlierOnes)
{
    const Rect line = makeRect(0, 0, 0, 3);
    ColourField colours = tabulate(line, [](int, int column) { return FieldColour(column == 0 ? 120 : 0); });
    ByteArray mask = createFilledArray<std::uint8_t>(expand(line, 1), MembraneExcluded);
    fill(mask, line, MembraneOpen);
    mask(0, 0) = MembraneKnown;

    // From left to right: 60 * 1.5 = 90, then 45 * 1.5 = 67.5, stored as 68, then 68 * 1.5 = 102
    // from the one neighbour inside. Later pixels read the rounded value, as 67.5 would lead to
    // 101.
    membraneFit(colours, mask, line, 1);
    EXPECT_EQ((std::array<int, 4>{colours(0, 0)[0], colours(0, 1)[0], colours(0, 2)[0], colours(0, 3)[0]}),
              (std::array{120, 90, 68, 102}));
}

TEST(NeighbourList, ListsOnlyWhatLiesInsideInAFixedOrder)
{
    using Positions = std::vector<std::pair<int, int>>;
    NeighbourList list(makeRect(5, 5, 7, 7));
    const auto listed = [&] {
        Positions positions;
        for (const Index& p : list)
            positions.emplace_back(p[0], p[1]);
        return positions;
    };
    // Each call replaces the list. Axial neighbours come in the order up, left, down, right, and
    // those outside are skipped.
    list.setAxial({6, 6});
    EXPECT_EQ(listed(), (Positions{{5, 6}, {6, 5}, {7, 6}, {6, 7}}));
    list.setDiagonal({6, 6});
    EXPECT_EQ(listed(), (Positions{{5, 5}, {5, 7}, {7, 5}, {7, 7}}));
    list.setAxial({5, 5});
    EXPECT_EQ(listed(), (Positions{{6, 5}, {5, 6}}));
    list.setDiagonal({7, 7});
    EXPECT_EQ(listed(), (Positions{{6, 6}}));
}

TEST(Membrane, SweepsThatPauseAnywhereGiveTheSameColours)
{
    std::mt19937 random(4);
    const Rect domain = makeRect(0, 0, 30, 41);
    std::uniform_int_distribution<int> kind(0, 9), channel(0, 255);
    ByteArray mask = createFilledArray<std::uint8_t>(expand(domain, 1), MembraneExcluded);
    forEachIndex(domain, [&](int row, int column) {
        const int k = kind(random);
        mask(row, column) = k < 7 ? MembraneOpen : k < 9 ? MembraneKnown : MembraneExcluded;
    });
    const ColourField start = tabulate(domain, [&](int, int) {
        return FieldColour(std::uint8_t(channel(random)), std::uint8_t(channel(random)),
                           std::uint8_t(channel(random)));
    });
    // Sweeps change the colours in place, so every run needs its own copy of the start.
    ColourField whole = copyOf(start, domain);
    membraneFit(whole, mask, domain, 6);

    for (const long long pixels : {1LL, 13LL, 400LL}) {
        SCOPED_TRACE(pixels);
        ColourField paused = copyOf(start, domain);
        MembraneSweeps sweeps(paused, mask, domain, 6);
        std::vector<float> shares;
        while (shares.empty() || shares.back() < 1)
            shares.push_back(sweeps.advance(pixels));
        EXPECT_TRUE(std::ranges::is_sorted(shares));
        EXPECT_GT(shares.size(), pixels < 100 ? 100u : 2u);
        forEachIndex(domain, [&](int row, int column) {
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(paused(row, column)[k], whole(row, column)[k]) << row << ", " << column;
        });
    }
}

} // namespace
