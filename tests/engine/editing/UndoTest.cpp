/*
 * Checks the undo history: how steps gather in groups, what undo, redo and roll-back restore, and
 * what they leave alone. Most tests paint a few pixels of a one-row picture and compare the
 * letters and the numbers of groups. Two use large maps to test how a single step stores and
 * applies long runs of pixels.
 */
#include "classification/KaUndoModifyStatus.h"
#include "classification/editing/bands.h"
#include "engine/editing/Editor.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <random>

namespace classification::test {
namespace {

TEST(Undo, WalksWholeGroupsAndReportsWhatChanged)
{
    Editor e(Drawing{"... .."});
    e.paint(columns(0, 2), Keep);
    // Opens no group, so this joins the paint before it, and one undo or redo moves both.
    e.stroke(columns(2, 4), Blend);
    e.paint(columns(1, 1), Delete);
    e.state.undo();
    EXPECT_EQ(e.drawing(), Drawing{"KKB B."});
    EXPECT_TRUE(empty(e.state.lastSelection.domain));

    e.state.changedRegion.reset();
    e.state.undo();
    // Finds nothing left to undo and must change neither the picture nor the counts.
    e.state.undo();
    EXPECT_EQ(e.drawing(), Drawing{"... .."});
    EXPECT_TRUE(e.state.changedRegion.value() == columns(0, 4));
    EXPECT_EQ(e.counts(), std::pair(0, 2));

    e.state.redo();
    EXPECT_EQ(e.drawing(), Drawing{"KKB B."});

    // After a redo no group is open, so a step starts its own.
    e.stroke(columns(5, 5), Delete);
    // The new group also discards the Delete group that was still waiting for redo.
    EXPECT_EQ(e.counts(), std::pair(2, 0));
}

TEST(Undo, DropsTheOldestOf201Groups)
{
    Editor e(Drawing{".."});
    e.paint(columns(0, 0), Keep);
    e.paint(columns(1, 1), Delete);
    // Empty groups count towards the limit too: these 199 and the two paints make 201, and the
    // first paint drops out. Its Keep can then no longer be undone.
    for (int group = 2; group < 201; ++group)
        e.state.undoHistory.startGroup();
    EXPECT_EQ(e.counts(), std::pair(200, 0));

    for (int group = 0; group < 201; ++group)
        e.state.undo();
    EXPECT_EQ(e.drawing(), Drawing{"K."});
}

TEST(Undo, LeavesQualifiersAndMarksAlone)
{
    Editor e(Drawing{"K.."});
    e.status(0, 1) |= PxStDoneMark;
    e.state.autoFill(e.status, nullptr, Keep, 0, &e.state.undoHistory, {});
    // The mark is set when the step is recorded and gone when it is undone, so an undo that put
    // back whole bytes would bring it back.
    e.status(0, 1) &= ~PxStDoneMark;
    e.addQualifier(columns(2, 2), PxStProtected);
    EXPECT_EQ(e.counts(), std::pair(1, 0));

    e.state.undo();
    EXPECT_EQ(e.drawing(), Drawing{"K.p"});
}

TEST(Undo, RestoresMorePixelsThanOneRunHolds)
{
    const Rect area = makeRect(0, 0, 3999, 4999);
    KaClassification state(createArray<Colour8, 2>(area), nullptr, true);
    ByteArray status = createFilledArray<std::uint8_t>(area, Free);
    // Splits the 20,000,000 pixels into 19,999,998 equal ones, this one and a last one, so a long
    // run that is restored at the wrong length shows up at the end.
    status(3999, 4998) = Delete;
    const ByteArray before = copyOf(status, area);

    state.select(area, nullptr, status, PxSelectExact, Keep, PxStClasses, PxStClasses, classAndQualifiers, 0,
                 {});
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(status.data()), status.size()).find_first_not_of(Keep),
              std::string_view::npos);
    state.undo();
    EXPECT_TRUE(std::equal(status.data(), status.data() + status.size(), before.data()));
}

TEST(Undo, AppliesAStepInBandsThatStartInsideItsRuns)
{
    // Runs of many lengths, most of them across the ends of rows, and far more than lie between two marks.
    const Rect area = makeRect(3, 5, 302, 104);
    std::mt19937 random(7);
    const auto scatterRuns = [&](ByteArray& values) {
        std::uint8_t* pixel = values.data();
        for (std::int64_t left = areaOf(area); left > 0;) {
            const auto length = std::min<std::int64_t>(left, random() % 120 + 1);
            std::fill_n(pixel, length, std::uint8_t(random() % 3 == 0 ? 0 : 1 << random() % 6));
            pixel += length;
            left -= length;
        }
    };
    ByteArray before = createArray<std::uint8_t, 2>(area), after = createArray<std::uint8_t, 2>(area);
    scatterRuns(before);
    scatterRuns(after);
    ByteArray expected = copyOf(before, area);
    forEachPixel(area, [&](const Index& p) {
        // A step changes a pixel only if neither side is 0: 2 to 4 gives 4, but 2 to 0 stays 2 and
        // 0 to 4 stays 0.
        expected(p) = std::min(before(p), after(p)) != 0 ? after(p) : before(p);
    });

    KaClassification state(createArray<Colour8, 2>(area), nullptr, true);
    const threads::ScopedCPUCount processors(8);
    // The first size exceeds the 30,000 pixels of the picture and so needs no split; the other two
    // are far smaller.
    for (const std::int64_t pixelsPerBand : {std::int64_t{1} << 22, std::int64_t{64}, std::int64_t{997}}) {
        const ScopedPixelsPerBand bands(pixelsPerBand);
        ByteArray status = copyOf(before, area);
        KaUndoModifyStatus step(after, status, 0xFF);
        step.redo(state);
        ASSERT_TRUE(std::equal(status.data(), status.data() + status.size(), expected.data()))
            << pixelsPerBand;
        step.undo(state);
        ASSERT_TRUE(std::equal(status.data(), status.data() + status.size(), before.data())) << pixelsPerBand;
    }
}

TEST(RollBack, TakesBackOnlyTheOpenGroup)
{
    Editor e(Drawing{"..."});
    e.paint(columns(0, 0), Keep);
    e.paint(columns(1, 1), Delete);
    e.state.rollBack();
    // The first call closed the group it took back, so this one has nothing to do and must spare
    // the Keep.
    e.state.rollBack();
    EXPECT_EQ(e.drawing(), Drawing{"K.."});
    EXPECT_EQ(e.counts(), std::pair(1, 0));

    e.state.undo();
    e.state.rollBack();
    // With no group open after an undo, the roll-back must also leave the redo in place.
    EXPECT_EQ(e.counts(), std::pair(0, 1));
}

TEST(RollBack, ToACheckpointKeepsWhatCameBeforeEvenInAFullHistory)
{
    Editor e(Drawing{"...."});
    for (int group = 0; group < 200; ++group)
        e.paint(columns(0, 0), Keep);
    const auto checkpoint = e.state.undoHistory.checkpoint();
    e.stroke(columns(1, 1), Delete);
    e.paint(columns(2, 2), Blend);

    e.state.undoHistory.rollBackTo(checkpoint, e.state);

    EXPECT_EQ(e.drawing(), Drawing{"K..."});
    // The second paint was group 201 and pushed out the oldest. Taking it back leaves 199, and the
    // group open at the checkpoint stays, without its Delete stroke.
    EXPECT_EQ(e.counts(), std::pair(199, 0));
}

TEST(SetStatus, CopiesAllBitsOverTheOverlapExceptWhereEitherSideIsOutside)
{
    Editor e(Drawing{".. pK"});
    e.paint(columns(0, 0), Blend);
    ByteArray source = Editor(Drawing{"FDD DD"}).status.reindex(Index(0, 1));

    // Moved to row 1, the source misses the one-row picture, and the call must leave the last
    // selection as it was.
    e.state.setStatus(e.status, source.reindex(Index(1, 0)));
    EXPECT_FALSE(empty(e.state.lastSelection.domain));

    e.state.changedRegion.reset();
    e.state.setStatus(e.status, source);
    EXPECT_EQ(e.drawing(), Drawing{"BF DK"});
    // The region is the whole overlap, including column 4, where the source is outside and the
    // Keep stays.
    EXPECT_TRUE(e.state.changedRegion.value() == columns(1, 4));
    EXPECT_TRUE(empty(e.state.lastSelection.domain));

    // The qualifiers that it wrote stay.
    e.state.undo();
    // The copy joined the paint's group, so the Blend goes too. Only classes return: column 1
    // keeps its new forced edge, and column 3 does not regain its protection.
    EXPECT_EQ(e.drawing(), Drawing{".f .K"});
}

} // namespace
} // namespace classification::test
