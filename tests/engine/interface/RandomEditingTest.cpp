/*
 * Drives one root session and three patches through 250 seeded random steps and compares the
 * engine's history with a model kept by the test. The model is a list of class maps plus the index
 * of the current one; edits cut off the entries after that index and append, while undo and redo
 * move the index. Half of the steps carry a cancel point, so an edit may stop midway and must then
 * leave the statuses as they were. After the last step, undo walks the index back to 0, with the
 * map compared at each stop.
 */
#include "engine/harness/Session.h"

#include <gtest/gtest.h>

#include <random>

using namespace harness;

namespace {

using StatusMap = std::vector<PxPixelStatus>;

Picture tilesWithAHole(unsigned seed)
{
    // The hole is 9 columns by 6 rows of zero alpha, the 54 pixels that expectRememberedState()
    // counts as PxStOutside.
    Picture picture = noisyTiles(64, 56, seed);
    for (int y = 20; y < 26; ++y) {
        for (int x = 28; x < 37; ++x)
            picture.at(x, y)[3] = 0;
    }
    return picture;
}

/// A user who edits at random, on the image and on patches, and remembers every state.
class RandomEditing : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.analyse(), PxOk);
        // The root is listed twice, so act() picks it in two draws of five. Index 3 is the patch
        // analysed on its own below, so the order matters.
        sessions = {s.root, s.root, s.beginPatch(shared.selection()), s.beginPatch(own.selection(), true),
                    unmasked = s.beginPatch(selectionOf({10, 8, 40, 36}))};
        ASSERT_EQ(PxAnalyseImage(sessions[3], nullptr, nullptr), PxOk);
    }

    int below(int limit) { return int(random() % limit); }
    PxPixelStatus anyClass() { return PxPixelStatus(1 << below(4)); }
    PxSelection anyRect()
    {
        // The corner starts at -6 to 63 across and -6 to 55 down in a picture of 64 by 56, so a
        // rectangle may hang over an edge. With a corner at -6 and a width of 6 or less it misses
        // the picture altogether.
        return selectionOf({below(70) - 6, below(62) - 6, 1 + below(24), 1 + below(24)});
    }

    PxStatus select(PxSession* session, const PxSelection& area, int newStatus, int changeable, int mode)
    {
        return PxSelect(session, s.status, &area, newStatus, changeable, mode, float(below(4)),
                        Reports::callback, &reports);
    }

    PxStatus strokeAndRefine(PxSession* session)
    {
        const PxPixelStatus status = anyClass();
        const int changeable = below(2) ? PxStClasses : PxStClasses | PxStQualifiers;
        if (const PxStatus result = select(session, anyRect(), status, changeable, below(4)); result != PxOk)
            return result;
        const PxSelection area = anyRect();
        // Draws 4 and 5 leave the stroke unrefined, a third of the cases.
        switch (below(6)) {
        case 0:
            return PxAutoComplex(session, s.status, 0.75f, Reports::callback, &reports);
        case 1:
            return PxAutoComplexAlternative(session, s.status, 1.5f, Reports::callback, &reports);
        case 2:
            return PxSmoothSelection(session, s.status, below(2) ? &area : nullptr, below(9),
                                     Reports::callback, &reports);
        case 3:
            endedInClean = true;
            return PxDespeckleSelectionAllClasses(session, s.status, below(9), Reports::callback, &reports);
        default:
            return PxOk;
        }
    }

    PxStatus clean(PxSession* session)
    {
        const int status = 2 << below(3);
        // Replaces a status by itself, which changes no class but gives the despeckle a selection
        // to work on.
        const PxStatus result = select(session, selectionOf(s.whole()), status, status, PxSelectExact);
        endedInClean = true;
        return result != PxOk ? result
                              : PxDespeckleSelection(session, s.status, 6, Reports::callback, &reports);
    }

    PxStatus edit(PxSession* session)
    {
        switch (below(8)) {
        case 0:
            return PxAutoFill(session, s.status, nullptr, 2 << below(2), 0.75f, Reports::callback, &reports);
        case 1:
            return clean(session);
        default:
            return strokeAndRefine(session);
        }
    }

    void act()
    {
        PxSession* session = sessions[below(int(sessions.size()))];
        const bool onPatch = session != s.root;
        // Taken before the pull, and with qualifiers, for the comparison after a cancel.
        const StatusMap before = s.statuses();
        // One without a mask need not pull, for its edits go into the parent's history: the pull and the
        // action opened next are one.
        if (session != unmasked || below(2)) {
            ASSERT_EQ(PxPullSubSessionStatus(session, s.status), onPatch ? PxOk : PxRefused);
        }
        ASSERT_EQ(PxClearRedo(s.root), PxOk);
        // Opening an action drops what could be redone, so the model does too: at position 3 of 6
        // states, entries 0 to 3 stay and the next one becomes 4.
        states.resize(position + 1);

        endedInClean = false;
        const PxStatus result = edit(session);
        ASSERT_TRUE(result == PxOk || (result == PxCancelled && reports.askedToStop())) << result;
        // Pushed after a cancel too, which shows that the patch's own copy went back as well.
        ASSERT_EQ(PxPushSubSessionStatus(session, s.status), onPatch ? PxOk : PxRefused);
        if (result == PxCancelled) {
            ++cancels;
            ASSERT_EQ(s.statuses(), before);
        }
        // A clean that fills no hole drops the action opened for it, if nothing else went into that.
        if (result == PxOk && s.history().first == position) {
            ASSERT_TRUE(endedInClean);
            ASSERT_EQ(s.statuses(PxStClasses), states[position]);
            return;
        }
        // A cancel on a patch with a mask leaves the action that was opened early on the parent behind,
        // empty. Without a mask that action is the one that the cancel took back.
        if (result == PxOk || (onPatch && session != unmasked)) {
            // After a cancel this stores the same map again, so that the empty action has its own
            // entry and the undo count still matches.
            states.push_back(s.statuses(PxStClasses));
            ++position;
        }
    }

    void changeQualifier()
    {
        // The result goes unchecked since a cancel may end it. Either way the model stays as it
        // is, for it holds classes only and a qualifier change must add no undo step.
        const int qualifier = below(2) ? PxStForcedEdge : PxStProtected;
        if (below(2))
            select(s.root, anyRect(), qualifier, PxStUnassigned, PxSelectExact);
        else
            select(s.root, selectionOf(s.whole()), PxStUnassigned, qualifier, PxSelectExact);
    }

    void walkHistory(bool back)
    {
        const StatusMap qualifiers = s.statuses(PxStQualifiers);
        // The patch without a mask walks the same history.
        PxSession* session = below(2) ? s.root : unmasked;
        ASSERT_EQ((back ? PxUndo : PxRedo)(session, nullptr, nullptr), PxOk);
        // Undo at the oldest state and redo at the newest answer PxOk and do nothing, hence the
        // clamp.
        position = std::clamp(position + (back ? -1 : 1), 0, int(states.size()) - 1);
        ASSERT_EQ(s.statuses(PxStQualifiers), qualifiers);
    }

    void expectRememberedState()
    {
        // Undo steps, then redo steps: with 5 states at position 3, the pair is 3 and 1.
        ASSERT_EQ(s.history(), std::pair(position, int(states.size()) - 1 - position));
        ASSERT_EQ(s.statuses(PxStClasses), states[position]);
        ASSERT_EQ(s.count(PxStOutside), 6 * 9);
    }

    const SteppingClock clock;
    std::mt19937 random{GetParam()};
    const Mask shared = ellipse({6, 4, 40, 36});
    const Mask own = ellipse({24, 16, 40, 40});
    Session s{tilesWithAHole(GetParam())};
    std::vector<PxSession*> sessions;
    PxSession* unmasked = nullptr;
    Reports reports;

    // Reads `s`, so it must be declared after it. Entry 0 is the map before any edit.
    std::vector<StatusMap> states{s.statuses(PxStClasses)};
    int position = 0;
    int cancels = 0;
    bool endedInClean = false; ///< The latest edit ended in a despeckle.
};

TEST_P(RandomEditing, UndoAndCancelRestoreEveryEarlierMap)
{
    for (int step = 0; step < 250; ++step) {
        SCOPED_TRACE(step);
        // The nested draw makes the limit 1, 2, 4 and so on up to 32, which favours early cancels
        // over late ones.
        reports = {.cancelAt = below(2) ? below(1 << below(6)) : Reports::never};
        if (const int choice = below(10); choice < 6)
            act();
        else if (choice < 9)
            walkHistory(choice < 8);
        else
            changeQualifier();
        // A fatal assertion only leaves the helper it stands in, so the loop has to stop here
        // itself.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(expectRememberedState());
    }
    EXPECT_GT(cancels, 10);
    while (position > 0) {
        ASSERT_NO_FATAL_FAILURE(walkHistory(true));
        ASSERT_NO_FATAL_FAILURE(expectRememberedState());
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEditing, testing::Range(1u, 5u));

} // namespace
