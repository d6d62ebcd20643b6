/*
 * Builds polylines from the engine's edge lines and checks their scaling to image coordinates,
 * their drawing within a visible area and their hit testing. The tests share one builder, which
 * works at divisor 2, so expected coordinates are twice those passed in.
 */
#include "document/Polylines.h"

#include "app/harness/DocumentFixture.h"

#include <vector>

namespace {

class Polylines : public harness::DocumentFixture {
protected:
    /// From edge lines of (x, y) pairs in working pixels, at divisor 2.
    static PolylineSet built(std::vector<std::vector<float>> coordinates)
    {
        // These entries point into the buffers of `coordinates`, which must stay unchanged until
        // `buildPolylines` has read them.
        std::vector<PxEdgeLine> lines;
        for (std::vector<float>& line : coordinates)
            lines.push_back({line.data(), static_cast<int>(line.size() / 2), 0});
        PxSession session{};
        session.edgeLines = lines.data();
        session.numEdgeLines = static_cast<int>(lines.size());

        model().setResolution(2);
        PolylineSet set;
        buildPolylines(set, &session);
        return set;
    }
};

TEST_F(Polylines, AreBuiltInImageCoordinates)
{
    PolylineSet set = built({{10.5f, 3, 20, 8}, {}, {1, 1, 2, 2}});
    ASSERT_EQ(set.lines.size(), 2);
    EXPECT_EQ(set.lines[0].points, QList<QPointF>({{21, 6}, {40, 16}}));
    EXPECT_EQ(set.lines[0].bounds, QRectF(21, 6, 19, 10));
    // The empty line is dropped. The bounds unite (21, 6)-(40, 16) with (2, 2)-(4, 4), giving 38
    // by 14 from (2, 2).
    EXPECT_EQ(set.bounds, QRectF(2, 2, 38, 14));

    buildPolylines(set, nullptr);
    EXPECT_TRUE(set.lines.isEmpty());
    EXPECT_EQ(set.bounds, QRectF(0, 0, -1, -1));
}

TEST_F(Polylines, AreDrawnCrispWhereTheyMeetTheVisibleArea)
{
    QImage canvas(40, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The lines land at x = 10, on the border of the visible area, and at x = 30, outside it.
    drawPolylines(built({{5, 0, 5, 10}, {15, 0, 15, 10}}), painter, {0, 0, 10, 40});

    EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
    EXPECT_EQ(canvas.pixelColor(10, 8), Qt::black);
    EXPECT_EQ(canvas.pixelColor(30, 8), Qt::white);
}

TEST_F(Polylines, AreHitNearTheirSegmentsFromInside)
{
    const PolylineSet square = built({{5, 5, 25, 5, 25, 25, 5, 25}});
    // With a tolerance of 2 and sides at 10 and 50, y = 11 hits from inside, while y = 9 is as
    // near but outside.
    const auto hits = [&](QPointF point) { return hitTestPolylines(square, point, 2).isHit(); };
    EXPECT_TRUE(hits({30, 11}));
    EXPECT_TRUE(hits({11, 30})) << "the closing side";
    EXPECT_FALSE(hits({30, 30}));
    EXPECT_FALSE(hits({30, 9}));
}

} // namespace
