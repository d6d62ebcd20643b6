/*
 * Checks which pixels a selection reaches and which bits it writes there. Exact requests are
 * compared with pictures worked out by hand, while the growing modes are compared over random
 * pictures with a slow, plain search that serves as the reference. The last tests cover floods
 * next to outside pixels and a cancelled request.
 */
#include "classification/editing/bands.h"
#include "engine/editing/Editor.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <set>

namespace classification::test {
namespace {

// Every status bit under the mask must also be in the changeable set. 0x12 against 2 passes with
// mask 15, which hides the 0x10, and fails with 0x3F, which shows it.
TEST(SelectFrom, WantsTheClassAndEveryQualifierInTheMask)
{
    EXPECT_TRUE(selectFrom(0x12, 2, 15));
    EXPECT_FALSE(selectFrom(0x12, 2, 0x3F));
    EXPECT_TRUE(selectFrom(0x12, 0x12, 0x3F));
    EXPECT_FALSE(selectFrom(0x22, 6, 0x30));
    EXPECT_TRUE(selectFrom(0x01, 6, 0x30));
    EXPECT_FALSE(selectFrom(0x01, 6, 0x3F));
}

TEST(Select, ExactRequestsChangeOnlyWhatTheirMasksAdmit)
{
    // `groups` tells whether an undo group was opened, which is not the same as a change: the
    // qualifier requests change pixels and open none, while the last case writes no bit and opens
    // one. A '?' in `expected` is a combination without a letter, such as Delete with protection,
    // 0x24.
    const struct {
        PxPixelStatus newStatus, writeMask, changeable, testMask;
        const char* expected;
        int groups;
    } cases[] = {
        {Keep, 0x0F, Free | Blend, 0x3F, " KKDKfpFP", 1},
        {Keep, 0x0F, Free | PxStProtected, 0x3F, " KKDBfPFP", 1},
        {Free, 0x0F, Keep | Delete, 0x2F, " ...BfpfP", 1},
        {Free, 0x10, PxStForcedEdge, 0x10, " .KDB.pKP", 0},
        {PxStProtected, 0x20, Free, 0x20, " pP???p?P", 0},
        {Keep, 0x0F, Keep, 0x3F, " .KDBfpFP", 0},
        {3, 0, Free, 0, " .KDBfpFP", 1},
    };
    for (const auto& request : cases) {
        Editor e(Drawing{" .KDBfpFP"});
        // The bounds reach past the picture on all sides and have to be clipped to it.
        e.state.select(makeRect(-5, -5, 50, 50), nullptr, e.status, PxSelectExact, request.newStatus,
                       request.writeMask, request.changeable, request.testMask, 0, {});
        EXPECT_EQ(e.drawing(), Drawing{request.expected});
        EXPECT_EQ(e.counts().first, request.groups) << request.expected;
    }
}

/// What a stroke reaches, found by growing it until nothing changes.
ByteArray plainReach(const Editor& e, const ByteArray& stroke, PxPixelStatus changeable, int mode)
{
    const bool bySegments = e.state.classLevel == -1 && mode != PxSelectGlobal;
    const IntArray& labels = bySegments ? e.state.labels : e.state.classMap;
    const auto admits = [&](const Index& p) { return selectFrom(e.status(p), changeable, 0x3F); };

    ByteArray reached = createFilledArray<std::uint8_t>(e.area(), 0);
    // Labels under the admitted stroke pixels. The set is not extended while growing, so a flood
    // may cross between these labels but never enters another one.
    std::set<int> touched;
    forEachPixel(intersection(domainOf(stroke), e.area()), [&](const Index& p) {
        if (stroke(p) && admits(p)) {
            reached(p) = 1;
            touched.insert(labels(p));
        }
    });
    // Each check takes the last pass's result and resets it, so the loop ends after a pass that
    // adds nothing. Exact mode never enters it.
    for (bool grew = mode != PxSelectExact; std::exchange(grew, false);) {
        forEachPixel(e.area(), [&](const Index& p) {
            if (reached(p) || !admits(p) || !touched.contains(labels(p)))
                return;
            const bool crossesLabels = mode == PxSelectLocal && !bySegments;
            const auto leadsHere = [&](const Index& n) {
                return reached(n) && (crossesLabels || labels(n) == labels(p));
            };
            if (mode == PxSelectGlobal || std::ranges::any_of(neighboursOf(p, e.area()), leadsHere))
                reached(p) = grew = true;
        });
    }
    return reached;
}

TEST(Select, EveryModeReachesWhatPlainGrowingReaches)
{
    // Segments on the large picture are flooded in sixteen bands of rows, with eight processors.
    const threads::ScopedCPUCount processors(8);
    const ScopedPixelsPerBand smallBands(256);
    struct Size {
        Rect image;
        int rounds, scale;
    };
    for (const Size& size : {Size{makeRect(5, 7, 22, 36), 80, 1}, Size{makeRect(0, 0, 119, 199), 16, 5}}) {
        std::mt19937 random(3);
        for (int round = 0; round < size.rounds; ++round) {
            const int mode = round % 4;
            const int boxes = size.scale * size.scale, side = size.scale;
            Editor e(size.image);
            scatterBoxes(e.status, {Free, Free, Delete, Blend, 0, 0x11, 0x21}, 30 * boxes, 5 * side, random);
            scatterBoxes(e.state.labels, {0, 1, 2, 3}, 25 * boxes, 12 * side, random);
            scatterBoxes(e.state.classMap, {0, 1, 2, 3, 4}, 25 * boxes, 12 * side, random);
            e.state.classCount = 5;
            // Four rounds go by segments and the next four by classes, so eight rounds pair each
            // of the four modes with both levels; round 5 is mode 1 at level 0.
            e.state.classLevel = round / 4 % 2 - 1;
            // On the small picture, which starts at row 5 and column 7, the stroke starts at row 2
            // and, in round 0, at column 3, so part of it lies outside.
            const int left = 3 + round % 30 * side, top = 2 * side;
            ByteArray stroke =
                createArray<std::uint8_t, 2>(makeRect(top, left, top + 9 * side, left + 5 * side));
            scatterBoxes(stroke, {0, 255, 1}, 8 * boxes, 4 * side, random);

            ByteArray expected = e.status.copy();
            Rect bounds = emptyRect();
            const ByteArray reached = plainReach(e, stroke, Free | Blend, mode);
            forEachPixel(e.area(), [&](const Index& p) {
                if (reached(p)) {
                    // Replacing the whole byte is right only because the pixels admitted here
                    // carry no qualifier.
                    expected(p) = Keep;
                    bounds = boundingRect(bounds, Rect(p, p));
                }
            });

            e.stroke(domainOf(stroke), Keep, Free | Blend, mode, &stroke);

            ASSERT_EQ(e.drawing(), drawingOf(expected)) << "round " << round;
            ASSERT_TRUE(e.state.lastSelection.domain == bounds) << "round " << round;
        }
    }
}

TEST(Select, AFloodEndsWhateverItProposesAndStaysInsideTheImage)
{
    Editor e(Drawing{"... ..", "... .."});
    e.stroke(columns(0, 0), 0, Free, PxSelectLocal);
    EXPECT_TRUE(e.state.lastSelection.domain == makeRect(0, 0, 1, 2));

    // The test mask 0x10 asks for no class, so it does not by itself refuse the outside column,
    // which must still stop the flood.
    e.state.select(columns(0, 0), nullptr, e.status, PxSelectLocal, PxStForcedEdge, 0x10, Free, 0x10, 0, {});
    EXPECT_EQ(e.drawing(), (Drawing{"fff ..", "fff .."}));
}

TEST(Select, ACancelledQualifierHasChangedNothing)
{
    Editor e(Drawing{"..."});
    // Cancels as late as a report allows. Qualifiers open no undo group, so a write made before
    // that could not be undone.
    CancelAt lastReport(1);
    EXPECT_THROW(e.addQualifier(e.area(), PxStProtected, Progress(&lastReport)), PxExCancel);
    EXPECT_EQ(e.drawing(), Drawing{"..."});
}

} // namespace
} // namespace classification::test
