/*
 * Drives the C interface through a harness Session, which supplies a context, a root session and a
 * status image, and asserts the codes, handles and published fields that come back. Ordinary use
 * runs in one order: a root session, a patch over a selection, status pulled into the patch,
 * painted there and pushed back, then the end. Many tests leave that order or pass unusable
 * arguments, then show what a refused or cancelled call has left behind. The new handler and the
 * message callback are process-wide state, so the tests that change them put them back.
 */
#include "common/FailingAllocations.h"
#include "engine/harness/Session.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <new>
#include <set>
#include <string>
#include <thread>

using namespace harness;

namespace {

TEST(Handles, AreCheckedInOrderWithoutBeingRead)
{
    Session s(flatGrey()), other(flatGrey());
    PxSession* ended = s.beginPatch(selectionOf({1, 1, 4, 4}));
    ASSERT_EQ(PxEndSession(ended, nullptr, nullptr), PxOk);
    // The copy has the same fields as the genuine image but another address, so its contents alone
    // must not make it pass.
    PxImage forged = *s.status;
    PxImage* tooSmall = PxNewStatusImage(s.context, 64, 63, 0, PxPixelByte, nullptr);

    for (PxImage* image : {static_cast<PxImage*>(nullptr), &forged, tooSmall, other.status})
        EXPECT_EQ(PxAutoFill(s.root, image, nullptr, PxFillWithKeep, 0, nullptr, nullptr), PxBadStatusImage);
    // With both arguments null the image is the one reported, and with a good image the session
    // is, which pins the order of the two checks.
    EXPECT_EQ(PxPushSubSessionStatus(nullptr, nullptr), PxBadStatusImage);
    EXPECT_EQ(PxPushSubSessionStatus(nullptr, s.status), PxBadSession);
    EXPECT_EQ(PxEndSession(ended, nullptr, nullptr), PxBadSession);
    // 77 is a sentinel: a refused call must not write to its output.
    unsigned count = 77;
    EXPECT_EQ(PxNumAvailableUndo(ended, &count), PxBadSession);
    EXPECT_EQ(count, 77u);

    EXPECT_EQ(PxDeleteStatusImage(nullptr), PxBadStatusImage);
    EXPECT_EQ(PxDeleteStatusImage(s.status), PxOk);
    EXPECT_EQ(s.paint(s.whole(), PxStForeground), PxBadStatusImage);
    EXPECT_EQ(PxDeleteStatusImage(s.status), PxBadStatusImage);
}

TEST(Handles, ADeletedStatusImageGivesBackItsBytesAndThoseThatPatchesHeldOfIt)
{
    Session s(flatGrey());
    const Mask shape = ellipse({6, 2, 40, 40});
    const PxSelection region = shape.selection();
    PxSession* patch = s.beginPatch(region);
    // Makes a fresh image and pulls it, so that the patch comes to hold its own copy of the
    // region's statuses for that image.
    const auto madeAndPulled = [&] {
        PxImage* image = PxNewStatusImage(s.context, 64, 64, 0, PxPixelByte, nullptr);
        EXPECT_EQ(PxPullSubSessionStatus(patch, image), PxOk);
        return image;
    };
    // So that the context's list of images has grown to where it stays.
    ASSERT_EQ(PxDeleteStatusImage(madeAndPulled()), PxOk);
    const std::size_t bare = allocatedBytes();
    PxImage* image = madeAndPulled();
    // At least 64 * 64 + 40 * 40 = 5696 bytes must have been added, one byte a pixel for the image
    // and for the patch's bounds.
    const std::size_t withCopy = allocatedBytes();
    ASSERT_GT(withCopy, bare + 64 * 64 + 40 * 40) << "the image, and the patch's copy of it";
    // Each pull opens a group in the patch's history, which stays.
    ASSERT_EQ(PxPullSubSessionStatus(patch, image), PxOk);
    // The second pull finds the patch's copy already there, so the growth it causes is that of one
    // history group alone.
    const std::size_t group = allocatedBytes() - withCopy;

    EXPECT_EQ(PxDeleteStatusImage(image), PxOk);
    // Two pulls were made since `bare` was measured, so two groups remain, while the image and the
    // patch's copy of it are gone.
    EXPECT_EQ(allocatedBytes(), bare + 2 * group);
    EXPECT_EQ(PxPushSubSessionStatus(patch, image), PxBadStatusImage);
    // The others go on as before.
    const PxSelection dab = selectionOf({20, 20, 4, 4});
    ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
    EXPECT_EQ(
        PxSelect(patch, s.status, &dab, PxStForeground, PxStClasses, PxSelectExact, 0, nullptr, nullptr),
        PxOk);
    EXPECT_EQ(PxPushSubSessionStatus(patch, s.status), PxOk);
    // The 4 by 4 dab lies wholly inside the ellipse, so all 16 of its pixels reach the root's
    // status.
    EXPECT_EQ(s.count(PxStForeground), 16);
}

TEST(Handles, DieWithTheirContext)
{
    const Picture picture = flatGrey();
    const PxSelection region = selectionOf({2, 2, 9, 9});
    PxContext* context = PxInit();
    PxImage* status = PxNewStatusImage(context, 64, 64, 0, PxPixelByte, nullptr);
    PxSession* root =
        PxBeginSession(context, 64, 64, 256, 1, picture.pixels.data(), nullptr, nullptr, nullptr);
    PxSession* patch = PxBeginSubSession(root, &region, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(status && patch);

    EXPECT_EQ(PxFinish(context), PxOk);
    // The pointers are stale from here on. They must be recognised as dead by their value, without
    // touching what they pointed to.
    EXPECT_EQ(PxFinish(context), PxBadContext);
    EXPECT_EQ(PxFinish(nullptr), PxBadContext);
    EXPECT_EQ(PxClearRedo(root), PxBadSession);
    EXPECT_EQ(PxClearRedo(patch), PxBadSession);
    EXPECT_EQ(PxDeleteStatusImage(status), PxBadStatusImage);
}

TEST(Entries, AnUnexpectedExceptionFaultsTheContextForGood)
{
    Session s(flatGrey());
    const Mask statuses({0, 0, 2, 2}, [](int, int) { return PxStForeground; });
    const PxSelection selection = statuses.selection();
    // An int is outside the std::exception hierarchy, so only a catch-all can stop it at the
    // interface. The return type is spelt out because a lambda that only throws would deduce void
    // and not convert to the callback type.
    const auto throwing = [](unsigned char, void*) -> int { throw 42; };
    EXPECT_EQ(PxSetStatus(s.root, s.status, &selection, throwing, nullptr), PxUnexpectedFailure);

    EXPECT_EQ(PxSetStatus(s.root, s.status, nullptr, nullptr, nullptr), PxFaulted);
    // The check of the image still comes before the check for a fault.
    EXPECT_EQ(PxSetStatus(s.root, nullptr, nullptr, nullptr, nullptr), PxBadStatusImage);
    EXPECT_EQ(s.beginPatch(selection), nullptr);
    EXPECT_EQ(PxNewStatusImage(s.context, 1, 1, 0, PxPixelByte, nullptr), nullptr);
    EXPECT_EQ(PxFinish(s.context), PxFaulted);
    // A faulted context is not torn down by PxFinish, so its image is still a live handle and can
    // be deleted, unlike after a finish that succeeds.
    EXPECT_EQ(PxDeleteStatusImage(s.status), PxOk);
}

TEST(Entries, SuspendTheNewHandlerEvenWhenTheyOverlap)
{
    const std::new_handler ours = [] { throw std::bad_alloc(); };
    const std::new_handler before = std::set_new_handler(ours);
    // Runs inside both entries, on both threads, where an allocation that fails must not reach the
    // caller's handler.
    const auto expectNone = [](unsigned char, void*) {
        EXPECT_EQ(std::get_new_handler(), nullptr);
        return 0;
    };
    {
        Session s(flatGrey());
        // If each entry simply saved and restored the handler, one starting during another would
        // save null and, ending last, put null back for good. The many short calls on two threads
        // provoke that overlap. The thread is declared after the session because it writes to the
        // session's picture, so it is joined before the session goes.
        const std::jthread scaling([&] {
            Picture half(32, 32);
            for (int i = 0; i < 500; ++i)
                PxScaleImage(32, 32, 128, 1, half.pixels.data(), 64, 64, 256, 1, s.picture.pixels.data(),
                             expectNone, nullptr);
        });
        for (int i = 0; i < 5000; ++i)
            PxUndo(s.root, expectNone, nullptr);
    }
    // std::set_new_handler returns the handler it replaces, so one call both restores the old one
    // and shows that ours survived.
    EXPECT_EQ(std::set_new_handler(before), ours);
}

TEST(Entries, RefuseMissingAndImpossibleArguments)
{
    Session s(flatGrey());
    const std::uint8_t byte = 1;
    // In turn: a negative width, a mask two pixels wide with rows of one byte, and a right edge
    // that would overflow int.
    for (const PxSelection& bad :
         {PxSelection{0, 0, -1, 1, 0, 0, nullptr}, PxSelection{0, 0, 2, 1, 1, 0, &byte},
          PxSelection{INT_MAX, 0, 2, 1, 0, 0, nullptr}}) {
        EXPECT_EQ(PxSelect(s.root, s.status, &bad, 2, 1, 0, 0, nullptr, nullptr), PxRefused);
        EXPECT_EQ(PxSmoothSelection(s.root, s.status, &bad, 2, nullptr, nullptr), PxRefused);
    }
    const PxSelection withoutData = selectionOf(s.whole());
    PxVariable variable{};
    EXPECT_EQ(PxSelect(s.root, s.status, nullptr, 2, 1, 0, 0, nullptr, nullptr), PxRefused);
    // A bare rectangle is enough for PxSelect, but PxSetStatus takes the statuses themselves from
    // the selection's data.
    EXPECT_EQ(PxSetStatus(s.root, s.status, &withoutData, nullptr, nullptr), PxRefused);
    EXPECT_EQ(PxNumAvailableRedo(s.root, nullptr), PxRefused);
    EXPECT_EQ(PxSetVariable(s.root, nullptr, 0), PxRefused);
    EXPECT_EQ(PxGetVariable(s.root, nullptr, "focus"), PxRefused);
    EXPECT_EQ(PxGetVariable(s.root, &variable, nullptr), PxRefused);
    // A root session has no parent to pull from or push to.
    EXPECT_EQ(PxPullSubSessionStatus(s.root, s.status), PxRefused);
    EXPECT_EQ(PxPushSubSessionStatus(s.root, s.status), PxRefused);
    // None of the refusals above may have painted anything.
    EXPECT_EQ(s.count(PxStUnassigned), 64 * 64);
}

TEST(Library, GivesItsVersion)
{
    char text[100];
    ASSERT_EQ(PxGetVersion(text, sizeof text), PxOk);
    EXPECT_TRUE(std::string(text).starts_with("@(#)Haldor Pellux 3.0.0-r")) << text;
    // The size counts the terminator, so 3 bytes hold two characters, and a size of 0 has no room
    // even for an empty string.
    ASSERT_EQ(PxGetVersion(text, 3), PxOk);
    EXPECT_STREQ(text, "@(");
    EXPECT_EQ(PxGetVersion(text, 0), PxRefused);
    EXPECT_EQ(PxGetVersion(nullptr, 5), PxRefused);
}

TEST(Library, CallsTheMessageCallbackAfterEachOperation)
{
    // Static because the callback is a plain function pointer, to which a capturing lambda does
    // not convert. The reset keeps a repeated run in one process correct.
    static int calls;
    calls = 0;
    const PxMessageCallback counting = [](int, int, int length, const char*) { calls += length == 0; };
    EXPECT_EQ(PxSetMessageCallback(counting), nullptr);
    Session s(flatGrey());
    EXPECT_EQ(calls, 1);
    s.undo();
    PxEndSession(s.root, nullptr, nullptr);
    // One call came from setting up the session, one from the undo and one from the end.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(PxSetMessageCallback(nullptr), counting);
}

TEST(Sessions, BeginOnlyOverAProperImage)
{
    Session s(flatGrey(8, 4));
    const auto begin = [&](unsigned width, unsigned height, unsigned rowBytes, int type, bool pixels = true) {
        return PxBeginSession(s.context, width, height, rowBytes, type,
                              pixels ? s.picture.pixels.data() : nullptr, nullptr, nullptr, nullptr);
    };
    EXPECT_EQ(begin(4, 4, 32, PxPixelColour16), nullptr);
    // Rows of 8 pixels at 4 bytes need 32 bytes, so 31 is one short.
    EXPECT_EQ(begin(8, 4, 31, PxPixelColour8), nullptr);
    EXPECT_EQ(begin(0, 4, 32, PxPixelColour8), nullptr);
    EXPECT_EQ(begin(8, 4, 32, PxPixelColour8, false), nullptr);
    // Times 4 bytes this width is 0x100000004, which wraps to 4 in 32 bits and would then seem to
    // fit a row of 32.
    EXPECT_EQ(begin(0x40000001, 1, 32, PxPixelColour8), nullptr);
    EXPECT_EQ(begin(8, 0x7FFFFFFF, 32, PxPixelColour8), nullptr);

    // Rows may be longer than their pixels need: 7 pixels take 28 of the 32 bytes.
    const PxSession* session = begin(7, 4, 32, PxPixelColour8);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ((PxRect{session->x, session->y, session->width, session->height}), (PxRect{0, 0, 7, 4}));
    EXPECT_EQ(changedRect(session), PxRect{});
    EXPECT_EQ(session->analysed, 0);
    EXPECT_EQ(session->edgeLines, nullptr);
}

TEST(SubSessions, LieInsideTheirParent)
{
    Session s(flatGrey());
    for (const PxRect& rect : {PxRect{5, 5, 0, 3}, PxRect{-1, 5, 4, 4}, PxRect{60, 60, 4, 5}})
        EXPECT_EQ(s.beginPatch(selectionOf(rect)), nullptr) << rect;
    EXPECT_EQ(PxBeginSubSession(s.root, nullptr, 0, nullptr, nullptr, nullptr), nullptr);

    // Touches the right and bottom edges exactly, 60 + 4 and 50 + 14 both being 64, whereas the
    // last rectangle above reaches row 65.
    const PxRect corner{60, 50, 4, 14};
    const PxSession* sharing = s.beginPatch(selectionOf(corner));
    EXPECT_EQ(changedRect(sharing), corner);
    EXPECT_EQ(sharing->numEdgeLines, 0);
    // Begun with the flag set, the patch reports nothing as changed, where without it the whole
    // region counts.
    EXPECT_EQ(changedRect(s.beginPatch(selectionOf(corner), true)), PxRect{});
}

TEST(SubSessions, PublishTheOutlineOfTheirMask)
{
    Session s(flatGrey());
    // Of the box only columns 12 to 17 and rows 30 to 32 are selected. The outline runs along
    // pixel edges, hence the corners at 18 and 33.
    const Mask mask({10, 30, 8, 6}, [](int x, int y) { return x >= 12 && y < 33; });
    const PxSession* patch = s.beginPatch(mask.selection());
    ASSERT_EQ(patch->numEdgeLines, 1);
    const PxEdgeLine& line = patch->edgeLines[0];
    std::set<std::pair<float, float>> corners;
    for (int i = 0; i < line.numPoints; ++i)
        corners.emplace(line.points[2 * i], line.points[2 * i + 1]);
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{12, 30}, {18, 30}, {12, 33}, {18, 33}}));
    // Four distinct corners in five points: the line closes by repeating one, which the set above
    // hides.
    EXPECT_EQ(line.numPoints, 5);
}

TEST(SubSessions, ACancelledBeginningLeavesNoTrace)
{
    Session s(twoHalves());
    const PxSelection region = selectionOf({1, 1, 40, 40});
    Reports reports{.cancelAt = 0};
    EXPECT_EQ(PxBeginSubSession(s.root, &region, 0, nullptr, Reports::callback, &reports), nullptr);
    // The root must still accept work, so the abandoned patch may not linger as its child.
    EXPECT_EQ(s.analyse(), PxOk);
}

TEST(SubSessions, MoveTheBarInOrderWhileTheyTraceTheirMask)
{
    const SteppingClock clock;
    Session s(flatGrey(1024, 600));
    const Mask mask = ellipse({0, 0, 1024, 600});
    const PxSelection region = mask.selection();
    Reports reports;
    PxSession* patch = PxBeginSubSession(s.root, &region, 0, nullptr, Reports::callback, &reports);
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->numEdgeLines, 1);

    const std::vector<int>& percents = reports.percents;
    EXPECT_TRUE(std::ranges::is_sorted(percents)) << testing::PrintToString(percents);
    ASSERT_GT(percents.size(), 2u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    // Both the copy of the mask and the tracing of its outline move the bar, so no stretch goes unreported.
    for (std::size_t i = 1; i < percents.size(); ++i)
        EXPECT_LE(percents[i] - percents[i - 1], 20) << testing::PrintToString(percents);
}

TEST(SubSessions, ACancelAtAnyReportOfTheirBeginningLeavesNoTrace)
{
    const SteppingClock clock;
    Session s(twoHalves(320, 200));
    const Mask mask = ellipse({10, 10, 300, 180});
    const PxSelection region = mask.selection();
    Reports reports{.cancelAt = 0};
    // Cancels one report later on each round until a beginning runs to its end. Assigning a new
    // Reports also clears what the previous round recorded.
    for (;; reports = {.cancelAt = reports.cancelAt + 1}) {
        PxSession* patch = PxBeginSubSession(s.root, &region, 0, nullptr, Reports::callback, &reports);
        if (patch) {
            EXPECT_EQ(patch->numEdgeLines, 1);
            break;
        }
        // A null patch must stem from the cancel and not from another failure, and the limit below
        // keeps the loop finite.
        ASSERT_TRUE(reports.askedToStop()) << reports.cancelAt;
        ASSERT_LT(reports.cancelAt, 1000);
    }
    // Reaching at least 4 means that cancels at reports 0 to 3 were really tried.
    EXPECT_GT(reports.cancelAt, 3);
    EXPECT_EQ(s.analyse(), PxOk);
}

TEST(SubSessions, OutliveTheirParentOnlyToBeEnded)
{
    Session s(flatGrey());
    const PxSelection region = selectionOf({1, 1, 9, 9});
    PxSession* child = s.beginPatch(region);
    PxSession* grandchild = PxBeginSubSession(child, &region, 1, nullptr, nullptr, nullptr);
    ASSERT_EQ(PxEndSession(s.root, nullptr, nullptr), PxOk);

    EXPECT_EQ(PxPullSubSessionStatus(child, s.status), PxRefused);
    // The grandchild is refused too, although its immediate parent has not been ended.
    EXPECT_EQ(PxAnalyseImage(grandchild, nullptr, nullptr), PxRefused);
    Reports reports;
    EXPECT_EQ(PxEndSession(child, Reports::callback, &reports), PxOk);
    EXPECT_EQ(reports.percents, std::vector{100});
}

} // namespace
