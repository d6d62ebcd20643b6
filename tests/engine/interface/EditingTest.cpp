/*
 * Drives the engine's editing calls over synthetic pictures and checks the status map, the
 * rectangle reported as changed and the number of undoable and redoable actions. A Session holds
 * the picture, the map and the root session; a patch opened from it works on a copy of the map
 * when it has a mask and writes the shared map directly when it has none. PxClearRedo opens an
 * action, which the edits after it join. What a masked patch changes reaches its parent only with
 * a push.
 */
#include "engine/harness/Session.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <functional>
#include <utility>

using namespace harness;

namespace {

constexpr PxPixelStatus keep = PxStForeground, forced = PxStForcedEdge, guarded = PxStProtected;

TEST(Select, WritesAndTestsTheBitsThatTheRequestImplies)
{
    // A protected pixel keeps its class unless `changeable` names the protected bit too: 1 |
    // guarded stays with changeable 1 and becomes keep | guarded with 1 | guarded. A forced edge
    // resists under mode 0 and in local mode, while exact mode changes the class and leaves the
    // edge bit. Writing a qualifier adds its bit beside the class, and asking for 1 with just a
    // qualifier as changeable removes that bit and spares the class. A request for 3, which is two
    // bits at once, or for mode 4 returns PxOk and changes nothing.
    const struct {
        int before, newStatus, changeable, mode, after;
    } cases[] = {
        {1, keep, 1, 0, keep},
        {4, keep, 1, 0, 4},
        {1 | guarded, keep, 1, 0, 1 | guarded},
        {1 | guarded, keep, 1 | guarded, 0, keep | guarded},
        {1 | forced, keep, 1, 0, 1 | forced},
        {keep | forced, 1, keep, PxSelectExact, 1 | forced},
        {keep | forced, 1, keep, PxSelectLocal, keep | forced},
        {keep | guarded, 1, keep, 0, keep | guarded},
        {8 | forced, guarded, 1, 0, 8 | forced | guarded},
        {8 | forced | guarded, 1, guarded, 0, 8 | forced},
        {4 | guarded, forced, 15, 0, 4 | forced | guarded},
        {4 | forced | guarded, 1, forced, 0, 4 | guarded},
        {1, 3, 15, 0, 1},
        {1, keep, 1, 4, 1},
        {PxStOutside, guarded, 1, 0, PxStOutside},
    };
    Session s(flatGrey(8, 8));
    ASSERT_EQ(s.analyse(), PxOk);
    for (const auto& c : cases) {
        // Writing the byte directly gives every row its own starting state, whatever the previous
        // row left behind.
        s.statusAt(3, 3) = c.before;
        EXPECT_EQ(s.select({3, 3, 1, 1}, c.newStatus, c.changeable, c.mode), PxOk);
        // `c` refers into the array, so the pointer difference is the row's index; a copy in the
        // loop would make it meaningless.
        EXPECT_EQ(s.statusAt(3, 3), c.after) << "case " << &c - cases;
    }
}

TEST(Select, ALocalStrokeGrowsToTheEdgeAndPublishesItsRectangle)
{
    Session s(twoHalves());
    Reports reports;
    const PxSelection dab = selectionOf({5, 5, 1, 1});
    // Before the analysis this stroke is turned down, and the callback is not called even once.
    EXPECT_EQ(PxSelect(s.root, s.status, &dab, keep, 15, 1, 0, Reports::callback, &reports), PxNotAnalysed);
    EXPECT_TRUE(reports.percents.empty());

    ASSERT_EQ(s.analyse(), PxOk);
    EXPECT_EQ(s.paint({5, 5, 1, 1}, keep, PxSelectLocal), PxOk);
    // One dabbed pixel fills the left half, 32 by 64 = 2048 pixels, and stops at the edge before
    // column 32.
    EXPECT_EQ(s.count(keep), 2048);
    EXPECT_EQ(s.changed(), (PxRect{0, 0, 32, 64}));

    // The width makes x + width exactly INT_MAX, the largest right edge an int can hold. Clipped
    // to 64 by 64, the columns 60 to 63 and the rows 0 to 2 remain, because -100 + 103 = 3.
    EXPECT_EQ(s.paint({60, -100, INT_MAX - 60, 103}, PxStComplex), PxOk);
    EXPECT_EQ(s.changed(), (PxRect{60, 0, 4, 3}));
    // An area that starts just past the last column, or that has no size, is no error. The changed
    // rectangle must turn empty and not stay at that of the previous edit.
    for (const PxRect& nowhere : {PxRect{64, 0, 5, 5}, PxRect{3, 3, 0, 0}}) {
        EXPECT_EQ(s.paint(nowhere, PxStComplex, PxSelectGlobal), PxOk);
        EXPECT_EQ(s.changed(), PxRect{});
    }
}

TEST(AutoFill, LeavesABandAndIsOneAction)
{
    Session s(flatGrey());
    ASSERT_EQ(s.analyse(), PxOk);
    s.paint({0, 0, 32, 64}, keep);
    const auto before = s.statuses();
    // Keep ends at column 31, and the fill lays its band across that border, four columns to each
    // side: 28 to 31 turn from Keep to 8, 32 to 35 from unassigned to 8, and the rest on the right
    // becomes 4.
    const Mask expected(s.whole(), [](int x, int) { return x < 28 ? keep : x < 36 ? 8 : 4; });

    for (const PxFillMode mode : {PxFillWithDelete, PxFillAutomatic}) {
        // The new action keeps the fill apart from the paint, so the one undo below takes back the
        // fill alone and the second mode starts from the same map.
        PxClearRedo(s.root);
        EXPECT_EQ(PxAutoFill(s.root, s.status, nullptr, mode, 0.75f, nullptr, nullptr), PxOk);
        EXPECT_EQ(s.statuses(), expected.bytes);
        s.undo();
        EXPECT_EQ(s.statuses(), before);
    }
}

TEST(AutoFill, KeepsToItsAreaOrRefuses)
{
    Session s(flatGrey());
    const auto fill = [&](PxSession* session, const PxRect& area, std::uint8_t mode) {
        return PxAutoFill(session, s.status, &area, mode, 0.75f, nullptr, nullptr);
    };
    s.paint({0, 0, 4, 4}, PxStBackground);
    // Refused in turn are the mode 3, an area without a painted pixel, an area beyond the picture
    // and a patch that spans the picture. The count after them shows that none wrote Keep.
    EXPECT_EQ(fill(s.root, s.whole(), 3), PxRefused);
    EXPECT_EQ(fill(s.root, {10, 10, 5, 5}, PxFillAutomatic), PxRefused);
    EXPECT_EQ(fill(s.root, {64, 0, 5, 5}, PxFillWithKeep), PxRefused);
    EXPECT_EQ(fill(s.beginPatch(selectionOf(s.whole())), s.whole(), PxFillWithKeep), PxRefused);
    EXPECT_EQ(s.count(keep), 0);

    // Clipped to the picture, the area is {0, 0, 10, 10}. Of its 100 pixels, the 16 painted as
    // Background do not turn to Keep, which leaves 84.
    EXPECT_EQ(fill(s.root, {-5, -5, 15, 15}, PxFillAutomatic), PxOk);
    EXPECT_EQ(s.count(keep), 100 - 16);
}

TEST(Despeckle, FillsHolesUpToItsSize)
{
    Session s(flatGrey());
    EXPECT_EQ(PxDespeckleSelection(s.root, s.status, 3, nullptr, nullptr), PxNotAnalysed);
    ASSERT_EQ(s.analyse(), PxOk);
    s.paint(s.whole(), keep);
    s.paint({10, 10, 3, 3}, PxStUnassigned);
    s.paint({30, 30, 4, 4}, PxStUnassigned);
    s.paint({50, 10, 2, 2}, PxStBackground);

    // Selecting Keep over Keep changes no pixel, but makes the whole picture the latest selection,
    // the one that despeckling works on.
    s.select(s.whole(), keep, keep);
    // Size 3 closes the hole of 3 by 3 and leaves the one of 4 by 4, hence 16 unassigned pixels.
    // The hole of 2 by 2 is small enough but holds Background, which this call leaves alone.
    EXPECT_EQ(PxDespeckleSelection(s.root, s.status, 3, nullptr, nullptr), PxOk);
    EXPECT_EQ(s.count(PxStUnassigned), 16);
    EXPECT_EQ(s.count(PxStBackground), 4);

    s.select(s.whole(), keep, keep);
    // This variant fills the Background hole as well, so just the 16 pixels of the largest hole
    // are not Keep.
    EXPECT_EQ(PxDespeckleSelectionAllClasses(s.root, s.status, 3, nullptr, nullptr), PxOk);
    EXPECT_EQ(s.count(keep), 64 * 64 - 16);
}

/// A ring of Keep around an unassigned hole of 2 by 2 at (21, 21), as a stroke makes it in `session`: the
/// latest selection there.
PxStatus strokeRing(Session& s, PxSession* session)
{
    // Integer division makes the hole: x / 2 == 10 holds for 20 and 21 only, and likewise for y.
    // The 64 pixels of the square minus these 4 give the 60 that the test below counts.
    static const Mask ring({18, 18, 8, 8}, [](int x, int y) { return !(x / 2 == 10 && y / 2 == 10); });
    const PxSelection stroke = ring.selection();
    return PxSelect(session, s.status, &stroke, keep, PxStClasses, PxSelectExact, 0, nullptr, nullptr);
}

TEST(Despeckle, CleansAPatchsSelectionAfterItsPushAndRecordsNothingWithoutAHole)
{
    Session s(flatGrey());
    ASSERT_EQ(s.analyse(), PxOk);
    const Mask shape = ellipse({4, 4, 40, 40});
    PxSession* patch = s.beginPatch(shape.selection());
    ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
    ASSERT_EQ(strokeRing(s, patch), PxOk);
    // The patch has a mask, so the stroke is still in its copy alone. The action opened here on
    // the image receives the push.
    ASSERT_EQ(PxClearRedo(s.root), PxOk);
    ASSERT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
    ASSERT_EQ(s.count(keep), 60);
    ASSERT_EQ(s.history(), std::pair(1, 0));
    // What the patch's clean changed, after the pull that every edit of a patch begins with.
    const auto cleanInPatch = [&] {
        EXPECT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
        EXPECT_EQ(PxDespeckleSelection(patch, s.status, 3, nullptr, nullptr), PxOk);
        return changedRect(patch);
    };

    // The parent is as the push left it, so the patch's selection still holds.
    EXPECT_EQ(cleanInPatch(), (PxRect{18, 18, 8, 8}));
    ASSERT_EQ(PxClearRedo(s.root), PxOk);
    ASSERT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
    // The push brings the 4 filled pixels over, 60 + 4. The rectangle checked above spans the
    // whole ring, not just its hole.
    EXPECT_EQ(s.count(keep), 64);
    EXPECT_EQ(s.history(), std::pair(2, 0));

    // No hole is left: the clean changes nothing, says so, and leaves no action of its own.
    EXPECT_EQ(cleanInPatch(), PxRect{});
    // The action opened here finds nothing to record, and the count below must still be 2.
    ASSERT_EQ(PxClearRedo(s.root), PxOk);
    EXPECT_EQ(PxDespeckleSelection(s.root, s.status, 3, nullptr, nullptr), PxOk);
    EXPECT_EQ(changedRect(s.root), PxRect{});
    EXPECT_EQ(s.history(), std::pair(2, 0));

    // A change of the parent since the push ends the patch's selection.
    ASSERT_EQ(s.undo(), PxOk);
    // The undo reopened the hole in the parent, and the pull hands it to the patch again. With its
    // selection ended, the clean must leave the hole open.
    EXPECT_EQ(cleanInPatch(), PxRect{});
    EXPECT_EQ(s.count(keep), 60);
}

TEST(Patches, ChangeTheParentOnlyUnderTheMaskAndOnlyWhenPushed)
{
    Session s(flatGrey());
    const Mask mask = ellipse({20, 10, 30, 20});
    PxSession* patch = s.beginPatch(mask.selection());
    const PxSelection everything = selectionOf(s.whole());
    const auto before = s.statuses();

    testing::internal::CaptureStderr();
    EXPECT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
    // The text is compared in full, so its wording and line breaks are fixed. It names rows before
    // columns: a patch of 30 by 20 ends at [19,29], and its origin (20, 10) appears as [10,20].
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "status array's dimensions: [[0,0], [19,29]]\nReindexing from [0,0] to [10,20]\n");
    EXPECT_EQ(PxSelect(patch, s.status, &everything, keep, 15, 0, 0, nullptr, nullptr), PxOk);
    EXPECT_EQ(s.statuses(), before);

    EXPECT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
    EXPECT_EQ(s.changed(), mask.rect);
    // Mask bytes of 1 mark the pixels of the ellipse. The corner (20, 10) belongs to its rectangle
    // but not to the ellipse, so it stays unassigned although the patch selected everything.
    EXPECT_EQ(s.count(keep), std::ranges::count(mask.bytes, 1));
    EXPECT_EQ(s.statusAt(20, 10), PxStUnassigned);
    s.undo();
    EXPECT_EQ(s.statuses(), before);
}

/// Every pixel of the picture has one class.
testing::AssertionResult eachPixelHasOneClass(const Session& s)
{
    for (int y = 0; y < s.picture.height; ++y) {
        for (int x = 0; x < s.picture.width; ++x) {
            // Qualifier bits are masked off first, so a protected pixel still passes. No class at
            // all fails just as two do. The cast is there because std::popcount accepts only
            // unsigned types.
            if (const int classes = s.statusAt(x, y) & PxStClasses; std::popcount(unsigned(classes)) != 1)
                return testing::AssertionFailure() << "(" << x << ", " << y << ") has the status " << classes;
        }
    }
    return testing::AssertionSuccess();
}

TEST(Patches, WithoutAMaskEditTheParentInStepsOfItsHistory)
{
    const PxSelection stroke = selectionOf({15, 15, 10, 10});
    const Mask statuses({12, 12, 14, 6}, [](int x, int) { return x % 2 ? PxStBackground : PxStComplex; });
    const std::pair<const char*, std::function<PxStatus(Session&, PxSession*)>> edits[] = {
        {"stroke",
         [&](Session& s, PxSession* patch) {
             return PxSelect(patch, s.status, &stroke, PxStBackground, PxStClasses, PxSelectExact, 0, nullptr,
                             nullptr);
         }},
        {"fill",
         [](Session& s, PxSession* patch) {
             return PxAutoFill(patch, s.status, nullptr, PxFillAutomatic, 1, nullptr, nullptr);
         }},
        {"statuses",
         [&](Session& s, PxSession* patch) {
             const PxSelection selection = statuses.selection();
             return PxSetStatus(patch, s.status, &selection, nullptr, nullptr);
         }},
        {"cut-out",
         [](Session& s, PxSession* patch) {
             // The cut-out writes to a copy because the same call reads s.picture as its source.
             Picture output = s.picture;
             return PxGenerateMask(patch, nullptr, output.width, output.height, output.rowBytes(),
                                   PxPixelColour8, output.pixels.data(), s.picture.width, s.picture.height,
                                   s.picture.rowBytes(), PxPixelColour8, s.picture.pixels.data(), s.status,
                                   nullptr, 0, 0.75f, 0.2f, nullptr, 0, nullptr, nullptr);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        Session s(twoHalves());
        ASSERT_EQ(s.analyse(), PxOk);
        PxSession* patch = s.beginPatch(selectionOf({10, 10, 30, 30}));
        const auto initial = s.statuses();
        // This first action crosses the patch in columns 20 to 23, so the fill finds a painted
        // class inside it.
        s.paint({20, 0, 4, 64}, keep);
        const auto painted = s.statuses();

        // Opened through the patch, the action lands in the image's history, which the two share.
        // No pull or push surrounds the edit here.
        ASSERT_EQ(PxClearRedo(patch), PxOk);
        ASSERT_EQ(edit(s, patch), PxOk);
        const auto edited = s.statuses();
        ASSERT_NE(edited, painted);
        // A cut-out's fill may add actions of its own.
        const auto [actions, redoable] = s.history();
        EXPECT_GE(actions, 2);
        EXPECT_EQ(redoable, 0);

        const auto undo = [&] {
            s.undo();
            EXPECT_TRUE(eachPixelHasOneClass(s));
        };
        // With 3 actions, two undos lead back to the painted map and a third to the initial one.
        // The same number of redos must then rebuild the edited map exactly.
        for (int action = 1; action < actions; ++action)
            undo();
        EXPECT_EQ(s.statuses(), painted);
        undo();
        EXPECT_EQ(s.statuses(), initial);
        for (int action = 0; action < actions; ++action)
            s.redo();
        EXPECT_EQ(s.statuses(), edited);
    }
}

TEST(Patches, WithoutAMaskWalkTheirParentsHistory)
{
    Session s(flatGrey());
    PxSession* patch = s.beginPatch(selectionOf({10, 10, 20, 20}));
    const PxSelection stroke = selectionOf({15, 15, 10, 10});
    const auto selectOnPatch = [&](PxPixelStatus newStatus) {
        return PxSelect(patch, s.status, &stroke, newStatus, PxStClasses, PxSelectExact, 0, nullptr, nullptr);
    };
    const auto initial = s.statuses();

    ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
    ASSERT_EQ(selectOnPatch(PxStBackground), PxOk);
    ASSERT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
    const auto patched = s.statuses();
    EXPECT_EQ(s.history(), std::pair(1, 0));
    s.paint(s.whole(), keep);

    unsigned undoable = 0;
    EXPECT_EQ(PxNumAvailableUndo(patch, &undoable), PxOk);
    EXPECT_EQ(undoable, 2u);
    EXPECT_EQ(PxUndo(patch, nullptr, nullptr), PxOk);
    // The patch takes back a paint that was made on the image, so the rectangle it reports is the
    // whole picture, larger than its own 20 by 20.
    EXPECT_EQ(changedRect(patch), s.whole());
    EXPECT_TRUE(eachPixelHasOneClass(s));
    EXPECT_EQ(s.statuses(), patched);
    s.undo();
    EXPECT_EQ(s.statuses(), initial);
    EXPECT_EQ(PxRedo(patch, nullptr, nullptr), PxOk);
    EXPECT_EQ(s.statuses(), patched);
    EXPECT_EQ(s.history(), std::pair(1, 1));
}

TEST(Patches, WithoutAMaskForgetASelectionThatTheirParentTookBack)
{
    for (const bool patchSelects : {true, false}) {
        SCOPED_TRACE(patchSelects ? "the patch selects" : "the image selects");
        Session s(flatGrey());
        ASSERT_EQ(s.analyse(), PxOk);
        PxSession* patch = s.beginPatch(selectionOf({10, 10, 20, 20}));
        PxSession* selecting = patchSelects ? patch : s.root;
        PxSession* undoing = patchSelects ? s.root : patch;
        const PxSelection stroke = selectionOf({15, 15, 10, 10});
        const auto initial = s.statuses();

        ASSERT_EQ(PxClearRedo(selecting), PxOk);
        ASSERT_EQ(
            PxSelect(selecting, s.status, &stroke, keep, PxStClasses, PxSelectExact, 0, nullptr, nullptr),
            PxOk);
        ASSERT_EQ(PxUndo(undoing, nullptr, nullptr), PxOk);
        ASSERT_EQ(s.statuses(), initial);
        ASSERT_EQ(PxClearRedo(selecting), PxOk);
        // The stroke was taken back through the other session, so there is no selection left to
        // clean. That is no error: the call returns PxOk and the map stays as it is.
        EXPECT_EQ(PxDespeckleSelection(selecting, s.status, 4, nullptr, nullptr), PxOk);
        EXPECT_EQ(s.statuses(), initial);
    }
}

TEST(Patches, WithoutAMaskInsideAMaskedOneEditItsCopy)
{
    Session s(flatGrey());
    const Mask shape = ellipse({10, 10, 40, 40});
    PxSession* patch = s.beginPatch(shape.selection());
    const PxSelection square = selectionOf({20, 20, 20, 20});
    // The masked patch is the parent here, so edits of the inner one land in that patch's copy and
    // reach the image with that patch's push.
    PxSession* inner = PxBeginSubSession(patch, &square, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    const PxSelection everything = selectionOf(s.whole());
    const auto initial = s.statuses();

    ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
    ASSERT_EQ(PxSelect(inner, s.status, &everything, keep, PxStClasses, PxSelectExact, 0, nullptr, nullptr),
              PxOk);
    EXPECT_EQ(s.statuses(), initial);
    ASSERT_EQ(PxClearRedo(s.root), PxOk);
    ASSERT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
    // The stroke is clipped to the inner square, 400 pixels. The mask removes none of them: the
    // ellipse has its centre at (30, 30) and a radius of 20, and the square's corners are only
    // about 14 away.
    EXPECT_EQ(s.count(keep), 20 * 20);
    s.undo();
    EXPECT_EQ(s.statuses(), initial);
}

TEST(Undo, CountsActionsEvenEmptyOnesUpToItsLimit)
{
    Session s(flatGrey());
    Reports reports{.cancelAt = 0};
    s.paint({1, 2, 3, 4}, keep);
    PxClearRedo(s.root);
    // This changes qualifiers only, which the history does not restore. The action still counts,
    // although undoing it reports an empty rectangle.
    s.select(s.whole(), guarded, PxStUnassigned);
    EXPECT_EQ(s.history(), std::pair(2, 0));

    s.undo();
    EXPECT_EQ(s.changed(), PxRect{});
    // The callback asks to cancel at its first report, yet the undo completes and reports 100
    // once.
    EXPECT_EQ(PxUndo(s.root, Reports::callback, &reports), PxOk);
    EXPECT_EQ(reports.percents, std::vector{100});
    EXPECT_EQ(s.changed(), (PxRect{1, 2, 3, 4}));
    // The 12 painted pixels are unassigned again but keep the protection that was set after the
    // paint.
    EXPECT_EQ(s.count(PxStUnassigned | guarded), 64 * 64);
    s.redo();
    EXPECT_EQ(s.history(), std::pair(1, 1));

    // Opening an action drops what could be redone. The one action left and 205 empty ones make
    // 206, of which 200 remain.
    for (int i = 0; i < 205; ++i)
        PxClearRedo(s.root);
    EXPECT_EQ(s.history(), std::pair(200, 0));
    PxClearUndoRedo(s.root);
    EXPECT_EQ(s.history(), std::pair(0, 0));
    EXPECT_EQ(s.count(keep | guarded), 12);
}

TEST(Undo, RestoresTwentyMegapixelsExactly)
{
    Session s(flatGrey(5000, 4000));
    const auto isAll = [&](PxPixelStatus status) {
        // Whole rows are compared straight from the map, which spares a copy of its 20 million
        // statuses. This relies on the statuses of a row lying side by side in memory.
        const std::vector<PxPixelStatus> row(5000, status);
        for (int y = 0; y < 4000; ++y) {
            if (!std::equal(row.data(), row.data() + row.size(), &s.statusAt(0, y)))
                return false;
        }
        return true;
    };
    ASSERT_EQ(s.paint(s.whole(), keep), PxOk);
    EXPECT_TRUE(isAll(keep));
    s.undo();
    EXPECT_TRUE(isAll(PxStUnassigned));
}

/// Calls `attempt` with a callback that cancels at its first report, then its second, and so on, and `check`
/// after each, until the operation gets through.
void cancelAtEveryReport(const std::function<PxStatus(Reports&)>& attempt, const std::function<void()>& check)
{
    const SteppingClock clock;
    for (int cancelAt = 0;; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        Reports reports{.cancelAt = cancelAt};
        const PxStatus result = attempt(reports);
        // Success counts only after a cancelled attempt, so an operation that never reports fails
        // at 0. With three reports, attempts 0, 1 and 2 are cancelled and attempt 3 gets through.
        if (result == PxOk && cancelAt > 0)
            return;
        // A failed assertion returns from the function, which also ends the otherwise endless loop
        // when the status is unexpected.
        ASSERT_EQ(result, PxCancelled);
        check();
    }
}

TEST(Cancel, OfAnEditWithoutAnActionSparesThePreviousOne)
{
    const Mask statuses({0, 0, 9, 9}, [](int, int) { return PxStComplex; });
    const PxSelection area = statuses.selection();
    Session s(flatGrey());
    const auto selecting = [&](PxPixelStatus newStatus, PxPixelStatus changeable) {
        // The inner lambda outlives the call that creates it, so it copies the two statuses and
        // refers only to the session.
        return [=, &s](Reports& reports) {
            return PxSelect(s.root, s.status, &area, newStatus, changeable, 0, 0, Reports::callback,
                            &reports);
        };
    };
    const std::function<PxStatus(Reports&)> edits[] = {
        selecting(1, 1), selecting(guarded, 1), selecting(1, guarded), selecting(forced, 15),
        [&](Reports& reports) { return PxSetStatus(s.root, s.status, &area, Reports::callback, &reports); }};

    s.paint({5, 5, 20, 20}, keep);
    for (const auto& edit : edits) {
        // The last attempt at each edit succeeds and leaves its change in the map, so the state to
        // compare with is taken anew for the next edit.
        const auto before = s.statuses();
        cancelAtEveryReport(edit, [&] {
            EXPECT_EQ(s.statuses(), before);
            // These edits open no action, so the paint is the latest one. A cancel that simply
            // undid the latest action would lose it.
            EXPECT_EQ(s.history(), std::pair(1, 0));
        });
    }
}

TEST(Cancel, OfAutoComplexTakesItsStrokeBackToo)
{
    Session s(twoHalves());
    ASSERT_EQ(s.analyse(), PxOk);
    s.paint({40, 5, 1, 1}, PxStBackground, PxSelectLocal);
    const auto before = s.statuses();
    cancelAtEveryReport(
        [&](Reports& reports) {
            // Each attempt repeats the stroke because the cancel before it took the stroke back.
            // PxAutoComplex joins the action that this paint opened, so cancelling drops both.
            s.paint({5, 5, 1, 1}, keep, PxSelectLocal);
            return PxAutoComplex(s.root, s.status, 0.75f, Reports::callback, &reports);
        },
        [&] {
            EXPECT_EQ(s.statuses(), before);
            EXPECT_EQ(s.history(), std::pair(1, 0));
            // The rectangle has to cover the stroke that was taken back, which filled the 32
            // columns of the left half.
            EXPECT_GE(s.changed().width, 32);
        });
    EXPECT_GT(s.count(PxStComplex), 0);
}

} // namespace
