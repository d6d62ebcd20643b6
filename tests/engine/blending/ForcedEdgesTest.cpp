/*
 * Draws forced edges, each a width and a list of (row, column) points, into a 30 by 30 picture and
 * compares single pixels with worked values. The fixture shares one status map, one opaque input
 * and an output filled with a marker colour; the status map decides which side of a line turns
 * opaque. draw() refills the output before it blends, so several draws in one test don't build on
 * each other.
 */
#include "classification/blending/forcedEdges.h"

#include "engine/harness/Grids.h"

#include <gtest/gtest.h>

namespace {

using namespace classification;
using namespace harness;

struct ForcedEdges : testing::Test {
    static constexpr Colour8 source{{200, 100, 40, 255}};
    static constexpr Colour8 earlier{{0, 0, 0, 80}};

    /// Keep in the quarter from (10, 10) on, Delete elsewhere.
    ByteArray status = tabulate(makeRect(0, 0, 29, 29), [](int r, int c) {
        return r >= 10 && c >= 10 ? PxStForeground : PxStBackground;
    });
    PixelArray<1> input = createFilledArray<Colour8>(domainOf(status), source);
    PixelArray<1> output = createFilledArray<Colour8>(domainOf(status), earlier);

    int draw(const ForcedEdgeList& edges)
    {
        fill(output, domainOf(output), earlier);
        return blendEdges<1>(output, input, status, {1, 1}, edges, 1);
    }
    int alphaAt(int row, int column) const { return output(row, column).alpha(); }
};

TEST_F(ForcedEdges, AJointIsRoundWhicheverWayTheLineRuns)
{
    ForcedEdgePath corner{10, {{25.5f, 10.5f}, {10.5f, 10.5f}, {10.5f, 24.5f}}};
    for (int way = 0; way < 2; ++way) {
        ASSERT_EQ(draw({corner}), PxOk);
        // Pixel centres lie at +0.5, so (20, 5) is 5 from the line at column 10.5. On the span
        // from -10 to 10 that is t = 1/4, where 3t^2 - 2t^3 is 0.156, about 39 of 255; 5 on the
        // Keep side is t = 3/4, 0.844 and 215.
        EXPECT_EQ(alphaAt(20, 5), 39) << "half a width on the Delete side";
        EXPECT_EQ(alphaAt(7, 6), 39) << "as far from the vertex";
        EXPECT_EQ(alphaAt(15, 17), 215) << "the nearer segment counts";
        EXPECT_EQ(output(2, 2), earlier);
        std::ranges::reverse(corner.points);
    }
}

TEST_F(ForcedEdges, OpenEndsFadeOverOneWidthAndClosedOnesDoNot)
{
    input(11, 21).alpha() = 254;
    ASSERT_EQ(draw({{4, {{10.5f, 14}, {10.5f, 20}}}}), PxOk);
    // The centre, at column 20.5, is 0.5 past the end, an eighth of the width 4. So 7/8 of the new
    // value mixes with 1/8 of the earlier one: red is 200 * 7/8 = 175.
    EXPECT_EQ(output(10, 20), (Colour8{{175, 87, 35, 121}}));
    EXPECT_EQ(output(10, 23), (Colour8{{25, 12, 5, 85}}));
    EXPECT_EQ(output(12, 13), output(12, 20)) << "both ends alike";
    for (const Index& untouched : {Index(10, 24), Index(14, 20), Index(6, 20), Index(11, 21)})
        EXPECT_EQ(output(untouched), earlier);

    ASSERT_EQ(draw({{10, {{10.5f, 10.5f}, {28.5f, 10.5f}, {24.5f, 20.5f}, {10.5f, 20.5f}, {10.5f, 10.5f}}}}),
              PxOk);
    EXPECT_EQ(output(7, 6), (Colour8{{200, 100, 40, 39}}));
}

TEST_F(ForcedEdges, ANarrowEdgeStillCoversTwoPixelsToEitherSide)
{
    ASSERT_EQ(draw({{0.5f, {{12, 10}, {28, 10}}}}), PxOk);
    EXPECT_EQ((std::array{alphaAt(20, 7), alphaAt(20, 8), alphaAt(20, 11), alphaAt(20, 12)}),
              (std::array{80, 0, 255, 80}));
}

TEST_F(ForcedEdges, EdgesWithoutASideOrFarAwayChangeNothing)
{
    EXPECT_EQ(draw({}), PxRefused);
    fill(status, makeRect(3, 0, 3, 29), PxStComplex); // Across the middle of the first edge.
    // The last edge spans 6e38 rows, more than a float can hold.
    for (const ForcedEdgePath& edge :
         {ForcedEdgePath{3, {{1, 14.5f}, {5, 14.5f}}}, ForcedEdgePath{3, {{1e20f, 5}, {2e20f, 5}}},
          ForcedEdgePath{3, {{-3e38f, 10}, {3e38f, 10}}}}) {
        EXPECT_EQ(draw({edge}), PxRefused);
        forEachIndex(domainOf(output), [&](int row, int column) { ASSERT_EQ(output(row, column), earlier); });
    }
}

TEST_F(ForcedEdges, ALineFarLongerThanTheImageIsClipped)
{
    fill(status, makeRect(0, 10, 9, 29), PxStForeground);
    // Near 1e10 neighbouring floats are 1024 apart, so points computed along the unclipped line
    // could miss the image altogether.
    ASSERT_EQ(draw({{3, {{-1e10f, 10.5f}, {1e10f, 10.5f}}}}), PxOk);
    EXPECT_EQ(alphaAt(29, 11), 189);
}

} // namespace
