/*
 * Draws polylines into a field of distance pairs and probes single pixels for the signed distance
 * from the pixel's centre to the line. Points are given as row and column. A pixel takes a new
 * distance only if it is smaller in magnitude than the one it holds.
 */
#include "morphology/strokePolyline.h"

#include "engine/harness/Grids.h"

#include <gtest/gtest.h>

namespace {

using namespace harness;
using namespace morphology;
using Distances = blitz::TinyVector<float, 2>;

// Marks a pixel that no stroke has written.
constexpr float far = 1e38f;

struct StrokePolyline : testing::Test {
    Array2<Distances> field = createFilledArray<Distances>(makeRect(0, 0, 99, 99), Distances(far));
    StrokeParameters stroke{&field, 1, 1};
};

TEST_F(StrokePolyline, EachVariantWritesItsComponentsWithItsSigns)
{
    struct Case {
        void (*draw)(const StrokeParameters&, const StrokePoints&);
        float first, second;
    };
    stroke.scale = 2;
    for (const Case& c : {Case{strokePolyline, 3.5f, far}, Case{strokePolyline2, -3.5f, 3.5f},
                          Case{strokePolyline3, far, 3.5f}, Case{strokePolyline4, -3.5f, far},
                          Case{strokePolyline5, far, -3.5f}, Case{strokePolyline6, 3.5f, -3.5f}}) {
        // Without a refill the distances of the previous variant would stay, being equal in
        // magnitude.
        fill(field, domainOf(field), Distances(far));
        c.draw(stroke, {{10, 25}, {30, 25}});
        // At scale 2 the line lies on column 50, and the centre of column 53 is at 53.5.
        EXPECT_EQ(field(40, 53)[0], c.first);
        EXPECT_EQ(field(40, 53)[1], c.second);
    }
}

TEST_F(StrokePolyline, OpenEndsAreSquareAndJointsRound)
{
    strokePolyline(stroke, {{10.5f, 50.5f}, {50.5f, 50.5f}, {50.5f, 90.5f}});
    EXPECT_EQ(field(10, 45)[0], -5) << "abreast of the first point";
    EXPECT_EQ(field(9, 45)[0], far);
    // The centre at 19.5 is 31 from column 50.5. One column further it is 32, which is already
    // outside.
    EXPECT_EQ(field(20, 19)[0], -31);
    EXPECT_EQ(field(20, 18)[0], far) << "exactly on the band's rim";
    EXPECT_EQ(field(53, 46)[0], -5) << "outside the corner";
    EXPECT_EQ(field(47, 54)[0], 3) << "inside it the nearer segment counts";

    strokePolyline4(stroke, {{10.5f, 50.5f}, {50.5f, 50.5f}});
    EXPECT_EQ(field(10, 45)[0], -5) << "the first of two equal offers stays";
}

TEST_F(StrokePolyline, AClosedLineIsJoinedAtItsFirstPoint)
{
    strokePolyline(stroke, {{40.5f, 40.5f}, {60.5f, 40.5f}, {40.5f, 60.5f}, {40.5f, 40.5f}});
    // The centre (37.5, 36.5) lies beyond the ends of both segments that meet here, so only a
    // round joint reaches it, at distance 5 from offsets 3 and 4.
    EXPECT_EQ(field(37, 36)[0], -5);
}

TEST_F(StrokePolyline, DegenerateAndRemoteLinesWriteNothing)
{
    // The last line is 6e38 long, more than a float can hold.
    for (const StrokePoints& points :
         {StrokePoints{}, StrokePoints{{5, 5}}, StrokePoints{{5, 5}, {5, 5}},
          StrokePoints{{1e15f, 5}, {2e15f, 5}}, StrokePoints{{-3e38f, 5}, {3e38f, 5}}})
        strokePolyline(stroke, points);
    strokePolyline({&field, 1, 0}, {{5.5f, 5.5f}, {50.5f, 5.5f}});
    forEachIndex(domainOf(field), [&](int row, int column) { ASSERT_EQ(field(row, column)[0], far); });
}

} // namespace
