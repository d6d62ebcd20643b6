/*
 * Exercises the clean-ups that work on the latest selection, despeckling and smoothing, and the
 * fill by colour. A small picture is set up, a stroke makes the selection, the operation runs and
 * the status map is compared. Several tests also count undo groups or undo the step, so a change
 * must be reversible as well as right.
 */
#include "engine/editing/Editor.h"

#include <gtest/gtest.h>

namespace classification::test {
namespace {

Drawing cleaned(const Drawing& drawing, int size, PxPixelStatus extra = Free)
{
    Editor e(drawing);
    // Writes Keep over Keep, so no pixel changes; the stroke only makes the Keep pixels the
    // selection that the next call cleans.
    e.stroke(e.area(), Keep, Keep);
    e.state.despeckleSelection(e.status, extra, size, {});
    return e.drawing();
}

TEST(Despeckle, FillsAHoleOnlyIfItFitsInTheSquare)
{
    for (int size = 1; size <= 6; ++size) {
        for (const int side : {size, size + 1}) {
            Editor e(makeRect(0, 0, 11, 11));
            e.status = Keep;
            fill(e.status, makeRect(1, 2, side, side + 1), Free);
            EXPECT_EQ(cleaned(e.drawing(), size),
                      side == size ? Drawing(12, std::string(12, 'K')) : e.drawing())
                << "size " << size << ", hole " << side;
        }
    }
}

TEST(Despeckle, FillsOnlyEnclosedPixelsOfTheGivenClasses)
{
    const std::string top = ".KKKKKKK.K..", bottom = "KKKKKKKKKK..";
    const Drawing before{top, "K.K.Dp K.K.K", bottom};
    // Columns 1 and 3 are closed in and fill, column 3 although it borders a Delete pixel. Columns
    // 8 and 10 are open to the top of the picture and stay.
    EXPECT_EQ(cleaned(before, 3), (Drawing{top, "KKKKDp K.K.K", bottom}));
    EXPECT_EQ(cleaned(before, 3, PxStClasses), (Drawing{top, "KKKKKp K.K.K", bottom}));
}

TEST(Despeckle, IgnoresASelectionOfAQualifier)
{
    Editor e(Drawing{"...", "...", "..."});
    // Outside pixels have status 0 and unassigned ones 1, so this status map serves as a stroke
    // mask.
    const ByteArray diagonal = Editor(Drawing{".  ", " . ", "  ."}).status;
    e.state.select(e.area(), &diagonal, e.status, PxSelectExact, PxStForcedEdge, 0x10, Free, 0x10, 0, {});

    e.state.despeckleSelection(e.status, Free, 5, {});

    EXPECT_EQ(e.drawing(), (Drawing{"f..", ".f.", "..f"}));
    EXPECT_EQ(e.counts().first, 0);
}

/// Over Delete, a square of Keep with a pinhole and a thin spur.
struct SmoothSelection : testing::Test {
    SmoothSelection()
    {
        ByteArray stroke = createFilledArray<std::uint8_t>(e.area(), 0);
        fill(stroke, makeRect(3, 3, 18, 18), 1);
        fill(stroke, makeRect(10, 19, 10, 28), 1);
        stroke(hole) = 0;
        e.status = Delete;
        e.status(hole) = Free;
        e.stroke(e.area(), Keep, PxStClasses, PxSelectExact, &stroke);
        stroked = e.drawing();
        // Gives the smoothing a group of its own; otherwise undo() would take back the stroke too
        // and miss `stroked`.
        e.state.undoHistory.startGroup();
    }

    Editor e{makeRect(0, 0, 21, 31)};
    const Index hole{10, 10}, spur{10, 24}, tip{10, 28};
    Drawing stroked;
};

TEST_F(SmoothSelection, LeavesWhatDropsOutUnassigned)
{
    e.state.smoothSelection(emptyRect(), nullptr, e.status, 4, {});
    EXPECT_EQ(e.status(hole), Keep);
    EXPECT_EQ(e.status(spur), Free);

    e.state.undo();
    EXPECT_EQ(e.drawing(), stroked);
}

TEST_F(SmoothSelection, WithBoundsRestoresWhatDropsOutAndKeepsWhatIsInThem)
{
    e.state.smoothSelection(Rect(tip, tip), nullptr, e.status, 4, {});
    EXPECT_EQ(e.status(hole), Keep);
    // The spur gets back the Delete it had before the stroke, while its tip, inside the bounds,
    // stays Keep.
    EXPECT_EQ(e.status(spur), Delete);
    EXPECT_EQ(e.status(tip), Keep);

    const Drawing smoothed = e.drawing();
    e.state.undo();
    EXPECT_EQ(e.drawing(), stroked);
    e.state.redo();
    EXPECT_EQ(e.drawing(), smoothed);
}

TEST_F(SmoothSelection, WithBoundsNeedsNoEarlierStep)
{
    e.state.undoHistory.clear();
    e.state.smoothSelection(Rect(tip, tip), nullptr, e.status, 4, {});
    EXPECT_EQ(e.status(hole), Keep);

    e.state.undo();
    EXPECT_EQ(e.drawing(), stroked);
}

TEST(MultiScaleFill, GivesTheEndsOfAColourRangeToTheSideThatOwnsThem)
{
    const std::uint8_t greens[] = {20, 200, 28, 29, 192, 255, 20, 10};
    // Keep shows green 20 and Delete 200. At 16, the greens 28 and 192, each 8 inside the range,
    // are filled, as are 10 and 255 beyond it; 181 exceeds the range's length of 180 and fills
    // nothing.
    for (const auto& [careful, expected] : {std::pair{16, "PDKBDD K"}, {181, "PD.B.. ."}, {0, "PD.B.. ."}}) {
        Editor e(Drawing{"PD.B.. ."});
        for (int column = 0; column < 8; ++column)
            e.pixels(0, column)[1] = greens[column];
        e.state.blendCareful = careful;

        e.state.multiScaleFill(e.status, e.state.undoHistory, {});

        EXPECT_EQ(e.drawing(), Drawing{expected});
        EXPECT_EQ(e.counts().first, careful == 16);
    }
}

} // namespace
} // namespace classification::test
