// The history that the user walks, as sessions that share it and qualifiers that stay out of it see it.

#include "engine/harness/Session.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace harness;

namespace {

constexpr PxPixelStatus keep = PxStForeground, drop = PxStBackground, forced = PxStForcedEdge,
                        guarded = PxStProtected;

// Opens no action, so the caller decides with PxClearRedo where one begins. By default it may
// replace any class, and exact mode also changes pixels on a forced edge.
PxStatus selectOn(Session& s, PxSession* session, const PxRect& rect, PxPixelStatus newStatus,
                  PxPixelStatus changeable = PxStClasses, int mode = PxSelectExact)
{
    const PxSelection selection = selectionOf(rect);
    return PxSelect(session, s.status, &selection, newStatus, changeable, mode, 0, nullptr, nullptr);
}

/// Whether every pixel of `rect` has exactly `status`.
testing::AssertionResult allAre(const Session& s, const PxRect& rect, PxPixelStatus status)
{
    // The rectangle is read as given, without clipping, so it must lie inside the picture. An
    // empty one passes.
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            // The complete byte is compared, so a leftover qualifier fails just as a wrong class
            // does.
            if (s.statusAt(x, y) != status)
                return testing::AssertionFailure() << "(" << x << ", " << y << ") has "
                                                   << int(s.statusAt(x, y)) << ", not " << int(status);
        }
    }
    return testing::AssertionSuccess();
}

/// Whether two copies of the status map are equal, and where they differ if not.
testing::AssertionResult same(const std::vector<PxPixelStatus>& actual,
                              const std::vector<PxPixelStatus>& expected)
{
    int differences = 0;
    std::size_t first = 0;
    // Walking backwards leaves the lowest differing index in `first`. The comparison comes before
    // the decrement, so index 0 is still visited: a size of 3 gives 2, 1 and 0. `expected` must be
    // at least as long as `actual`.
    for (std::size_t i = actual.size(); i-- > 0;) {
        if (actual[i] != expected[i]) {
            ++differences;
            first = i;
        }
    }
    if (differences == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differences << " pixels differ, the first at index " << first
                                       << ": " << int(actual[first]) << " for " << int(expected[first]);
}

TEST(SharedHistory, AnEditOfAPatchWithoutAMaskIsOneActionWhoeverOpensIt)
{
    // Where the caller opens the action between the pull and the push: after the edit, as the editor does
    // it, on either session, or before the edit.
    const struct {
        const char* name;
        bool onPatch;
        bool afterEdit;
    } openings[] = {{"the image, after the edit", false, true},
                    {"the patch, after the edit", true, true},
                    {"the image, before the edit", false, false}};
    for (const auto& opening : openings) {
        SCOPED_TRACE(opening.name);
        Session s(flatGrey());
        PxSession* patch = s.beginPatch(selectionOf({10, 10, 30, 30}));
        // An assertion in a lambda returns from the lambda only, so the test goes on even if the
        // action could not be opened.
        const auto open = [&] { ASSERT_EQ(PxClearRedo(opening.onPatch ? patch : s.root), PxOk); };
        // This paint is the first action. The edit below has to become the second one, neither a
        // part of the first nor two actions.
        ASSERT_EQ(s.paint({0, 0, 5, 5}, drop), PxOk);
        const auto before = s.statuses();

        ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
        if (!opening.afterEdit)
            open();
        ASSERT_EQ(selectOn(s, patch, {15, 15, 10, 10}, keep), PxOk);
        if (opening.afterEdit)
            open();
        // With an opening after the edit, the stroke is already in the shared map when its action
        // begins. The history must still hold 2 actions after the push, and one undo must remove
        // the whole stroke.
        ASSERT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
        const auto edited = s.statuses();
        ASSERT_FALSE(same(edited, before));
        EXPECT_EQ(s.history(), std::pair(2, 0));

        EXPECT_EQ(s.undo(), PxOk);
        EXPECT_TRUE(same(s.statuses(), before));
        EXPECT_EQ(s.redo(), PxOk);
        EXPECT_TRUE(same(s.statuses(), edited));

        // The next action of the image is one of its own.
        ASSERT_EQ(s.paint({50, 50, 5, 5}, drop), PxOk);
        EXPECT_EQ(s.history(), std::pair(3, 0));
        EXPECT_EQ(s.undo(), PxOk);
        EXPECT_TRUE(same(s.statuses(), edited));
    }
}

TEST(SharedHistory, ACancelledEditOfAPatchWithoutAMaskLeavesNoActionBehind)
{
    const SteppingClock clock;
    Session s(twoHalves());
    ASSERT_EQ(s.analyse(), PxOk);
    PxSession* patch = s.beginPatch(selectionOf({10, 10, 30, 30}));
    ASSERT_EQ(s.paint({0, 0, 5, 5}, drop), PxOk);
    const auto before = s.statuses();

    ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
    // The cancel comes between the pull and the push. A patch without a mask writes the image's
    // map directly, so the old statuses must be back when the call returns and not only after the
    // push.
    Reports reports{.cancelAt = 0};
    const PxSelection dab = selectionOf({15, 15, 1, 1});
    ASSERT_EQ(
        PxSelect(patch, s.status, &dab, keep, PxStClasses, PxSelectLocal, 0, Reports::callback, &reports),
        PxCancelled);
    EXPECT_TRUE(same(s.statuses(), before));
    EXPECT_EQ(s.history(), std::pair(1, 0));
    // The push that follows a cancel leaves no action behind.
    ASSERT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
    EXPECT_EQ(s.history(), std::pair(1, 0));
    EXPECT_TRUE(same(s.statuses(), before));
}

/// A Keep square with a hole and a spur, in one stroke, beside some Delete: every refinement has work on it.
void selectRoughSquare(Session& s, PxSession* session)
{
    // Coordinates are those of the picture. Rows 14 to 29 hold a square of 16 by 16 with a hole of
    // 2 by 2 at (20, 20), and rows 30 to 35 hold only column 14, the spur. That makes 256 - 4 + 6
    // = 258 pixels.
    static const Mask square({14, 14, 16, 22}, [](int x, int y) {
        const bool hole = x >= 20 && x < 22 && y >= 20 && y < 22;
        return y < 30 ? !hole : x == 14;
    });
    const PxSelection stroke = square.selection();
    // The stroke gets an action of its own and does not join what the caller painted before.
    ASSERT_EQ(PxClearRedo(session), PxOk);
    ASSERT_EQ(PxSelect(session, s.status, &stroke, keep, PxStClasses, PxSelectExact, 0, nullptr, nullptr),
              PxOk);
}

// Each entry refines the latest selection of the session it is given and opens no action itself,
// so the caller has to do that first. Size 4 for the despeckle entries is large enough for the
// rough square's hole of 2 by 2.
const std::pair<const char*, std::function<PxStatus(Session&, PxSession*)>> refinements[] = {
    {"smooth in an area",
     [](Session& s, PxSession* session) {
         // This corner of the square spans 14 to 21 in both directions and so contains the hole.
         const PxSelection area = selectionOf({14, 14, 8, 8});
         return PxSmoothSelection(session, s.status, &area, 8, nullptr, nullptr);
     }},
    {"smooth",
     [](Session& s, PxSession* session) {
         return PxSmoothSelection(session, s.status, nullptr, 8, nullptr, nullptr);
     }},
    {"despeckle",
     [](Session& s, PxSession* session) {
         return PxDespeckleSelection(session, s.status, 4, nullptr, nullptr);
     }},
    {"despeckle all classes",
     [](Session& s, PxSession* session) {
         return PxDespeckleSelectionAllClasses(session, s.status, 4, nullptr, nullptr);
     }},
    {"auto complex",
     [](Session& s, PxSession* session) { return PxAutoComplex(session, s.status, 2, nullptr, nullptr); }},
    {"auto complex joining",
     [](Session& s, PxSession* session) {
         return PxAutoComplexAlternative(session, s.status, 2, nullptr, nullptr);
     }},
};

// An edit by the other session ends a selection wherever that edit lies, even where it does not
// touch the selected pixels. Patch and image take turns in both roles, and each refinement also
// runs once without the other's stroke.
TEST(SharedHistory, ASessionRefinesOnlyASelectionThatIsStillTheLatest)
{
    // The patch covers 8 to 39 in both directions, so the whole rough square fits and either
    // session can select it.
    const PxRect patchArea{8, 8, 32, 32};
    // The other session's stroke: outside the patch, outside the selection, or over it.
    const PxRect strokes[] = {{50, 50, 6, 6}, {32, 32, 6, 6}, {16, 16, 4, 4}};
    for (const bool patchSelects : {true, false}) {
        for (const auto& [name, refine] : refinements) {
            for (const PxRect& stroke : strokes) {
                // When the image selects, the patch makes the stroke. It cannot reach the stroke
                // that starts at column 50, past its last column 39, so that combination is
                // skipped.
                if (!patchSelects && stroke.x >= patchArea.x + patchArea.width)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << name << (patchSelects ? ", the patch selects" : ", the image selects")
                             << ", stroke at " << stroke);
                Session s(twoHalves());
                ASSERT_EQ(s.analyse(), PxOk);
                // The Delete strip starts at column 30, right beside the square's last column 29,
                // so the two classes share a border.
                ASSERT_EQ(s.paint({30, 10, 4, 30}, drop), PxOk);
                PxSession* patch = s.beginPatch(selectionOf(patchArea));
                PxSession* selecting = patchSelects ? patch : s.root;
                PxSession* other = patchSelects ? s.root : patch;
                selectRoughSquare(s, selecting);
                // The other session's stroke gets an action of its own, so that it does not join
                // the selection's.
                ASSERT_EQ(PxClearRedo(other), PxOk);
                ASSERT_EQ(selectOn(s, other, stroke, drop), PxOk);
                const auto stroked = s.statuses();

                ASSERT_EQ(PxClearRedo(selecting), PxOk);
                // An ended selection is no error: the refinement returns PxOk, and the map must
                // stay exactly as the stroke left it.
                EXPECT_EQ(refine(s, selecting), PxOk);
                EXPECT_TRUE(allAre(s, stroke, drop));
                EXPECT_TRUE(same(s.statuses(), stroked));
            }

            // Without the other session's stroke, the refinement has work to do.
            SCOPED_TRACE(testing::Message()
                         << name
                         << (patchSelects ? ", the patch selects alone" : ", the image selects alone"));
            // This run has the same setup minus the foreign stroke. A refinement that never
            // changed anything would pass the checks above, and this one catches it.
            Session s(twoHalves());
            ASSERT_EQ(s.analyse(), PxOk);
            ASSERT_EQ(s.paint({30, 10, 4, 30}, drop), PxOk);
            PxSession* patch = s.beginPatch(selectionOf(patchArea));
            PxSession* selecting = patchSelects ? patch : s.root;
            selectRoughSquare(s, selecting);
            const auto selected = s.statuses();
            ASSERT_EQ(PxClearRedo(selecting), PxOk);
            EXPECT_EQ(refine(s, selecting), PxOk);
            EXPECT_FALSE(same(s.statuses(), selected));
        }
    }
}

TEST(Refining, TakesBackNoStepThatTheSelectionDidNotMake)
{
    Session s(flatGrey());
    ASSERT_EQ(s.analyse(), PxOk);
    ASSERT_EQ(s.paint({10, 10, 20, 20}, keep), PxOk);
    // The Delete square is the latest step that changed a class. Smoothing that took back the
    // latest step, although the selection below had recorded none, would wipe out this square.
    ASSERT_EQ(s.paint({40, 40, 8, 8}, drop), PxOk);
    const auto painted = s.statuses();
    const PxSelection area = selectionOf({10, 10, 4, 4});

    // Selecting without a change, or a qualifier, records nothing that smoothing could take back.
    for (const auto& [newStatus, changeable] : {std::pair(keep, keep), {guarded, PxStClasses}}) {
        SCOPED_TRACE(int(newStatus));
        ASSERT_EQ(s.select({10, 10, 20, 20}, newStatus, changeable), PxOk);
        // The comparison is limited to these bits, so a change between other statuses would not
        // show in it.
        const auto selected = s.statuses(keep | drop | guarded);
        PxClearRedo(s.root);
        EXPECT_EQ(PxSmoothSelection(s.root, s.status, &area, 8, nullptr, nullptr), PxOk);
        EXPECT_TRUE(allAre(s, {40, 40, 8, 8}, drop));
        EXPECT_TRUE(same(s.statuses(keep | drop | guarded), selected));
        // The undo must not reach back to the Delete square either, so the same bits are compared
        // once more.
        EXPECT_EQ(s.undo(), PxOk);
        EXPECT_TRUE(same(s.statuses(keep | drop | guarded), selected));
    }
    // The second round leaves its protection on the pixels, so only the classes can be compared
    // with the painted map.
    EXPECT_TRUE(same(s.statuses(PxStClasses), painted));
}

/// Whole bytes over 16 by 16 pixels that make them Keep, protected and without a forced edge.
const Mask wholeBytes({0, 0, 16, 16}, [](int, int) { return keep | guarded; });

// These are three routes by which whole bytes reach the image. Each opens exactly one action, so
// the test can take the step back with one undo.
const std::pair<const char*, std::function<void(Session&)>> wholeByteSteps[] = {
    {"the image's own",
     [](Session& s) {
         const PxSelection statuses = wholeBytes.selection();
         PxClearRedo(s.root);
         ASSERT_EQ(PxSetStatus(s.root, s.status, &statuses, nullptr, nullptr), PxOk);
     }},
    {"a patch's without a mask",
     [](Session& s) {
         PxSession* patch = s.beginPatch(selectionOf({0, 0, 20, 20}));
         const PxSelection statuses = wholeBytes.selection();
         ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
         ASSERT_EQ(PxSetStatus(patch, s.status, &statuses, nullptr, nullptr), PxOk);
         // The statuses are already in the shared map when the action is opened, and the push
         // after it completes the step.
         PxClearRedo(s.root);
         ASSERT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
     }},
    {"a patch's push",
     [](Session& s) {
         // A mask of ones over the full 20 by 20 hides nothing but gives the patch a copy of its
         // own, so here it is the push that writes the bytes to the image.
         static const Mask shape({0, 0, 20, 20}, [](int, int) { return 1; });
         PxSession* patch = s.beginPatch(shape.selection());
         const PxSelection statuses = wholeBytes.selection();
         ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
         ASSERT_EQ(PxSetStatus(patch, s.status, &statuses, nullptr, nullptr), PxOk);
         PxClearRedo(s.root);
         ASSERT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
     }},
};

TEST(Qualifiers, StayAsTheyAreWhenAWholeByteStepIsUndoneOrRedone)
{
    const PxRect edge{4, 4, 8, 8}, whole{0, 0, 16, 16};
    for (const auto& [name, step] : wholeByteSteps) {
        SCOPED_TRACE(name);
        Session s(flatGrey());
        ASSERT_EQ(s.select(edge, forced, PxStClasses), PxOk);
        step(s);
        // The step replaces complete bytes, so the forced edge that was set before it is gone.
        ASSERT_TRUE(allAre(s, whole, keep | guarded));

        // After the step, the edge comes back and the protection goes.
        ASSERT_EQ(s.select(edge, forced, PxStClasses), PxOk);
        // Asking for unassigned with only the protected bit as changeable clears the protection
        // and leaves the classes alone.
        ASSERT_EQ(s.select(whole, PxStUnassigned, guarded), PxOk);
        const auto qualifiers = s.statuses(PxStQualifiers);

        EXPECT_EQ(s.undo(), PxOk);
        // `count` looks for the exact byte and would miss Keep on a forced edge; the check of
        // `edge` below covers those pixels.
        EXPECT_EQ(s.count(keep), 0);
        EXPECT_TRUE(same(s.statuses(PxStQualifiers), qualifiers));
        EXPECT_TRUE(allAre(s, edge, PxStUnassigned | forced));

        // A qualifier that changes while the step waits to be redone stays as well.
        ASSERT_EQ(s.select(whole, guarded, PxStClasses), PxOk);
        const auto guardedQualifiers = s.statuses(PxStQualifiers);
        // Selecting a qualifier after the undo did not discard the step that waits, and redoing it
        // brings back the class alone.
        EXPECT_EQ(s.redo(), PxOk);
        EXPECT_TRUE(same(s.statuses(PxStQualifiers), guardedQualifiers));
        // Of the 256 pixels, the 64 on the edge also carry the forced bit, so 192 have exactly
        // keep | guarded.
        EXPECT_EQ(s.count(keep | guarded), 16 * 16 - 8 * 8);
        EXPECT_TRUE(allAre(s, edge, keep | forced | guarded));
    }
}

} // namespace
