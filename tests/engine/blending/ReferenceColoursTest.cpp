#include "classification/blending/membrane.h"
#include "classification/blending/octaves.h"

#include "engine/harness/Grids.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace classification;
using namespace harness;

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
    EXPECT_TRUE(domainOf(pyramid[1]) == makeRect(0, 0, 2, 2));
    EXPECT_EQ(pyramid[3](0, 0), (ColourSum{96370, 96370, 96370, 10}))
        << "ten times 75, widened and truncated";
    EXPECT_EQ(log.positions, (std::vector{0.8f, 0.9f, 0.95f, 0.975f, 1.0f}));

    const auto inside =
        getOctaves(status, makeRect(0, 0, 9, 3), PxStForeground, greyByColumn(area, 25), 1, {});
    EXPECT_TRUE(inside.empty()) << "what lies outside the domain makes no edge";
    EXPECT_EQ(search({1, 1}, inside), ColourSum{});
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
    ByteArray status = randomStatuses(makeRect(2, -3, 41, 50), "KDbbbbbbbbb", random);
    forEachIndex(domainOf(status), [&](int row, int column) { status(row, column) |= PxStRegionMark; });
    const auto colours = randomColours<std::uint8_t>(domainOf(status), 256, 255, random);
    const auto whole = fitMembraneColours(status, colours, PxStBackground, 0.2f);
    for (const long long work : {1LL, 30LL, 2000LL}) {
        SCOPED_TRACE(work);
        MembraneColours fit(status, colours, PxStBackground, 0.2f);
        std::vector<float> shares;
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
