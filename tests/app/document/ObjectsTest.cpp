#include "app/document/SilentFault.h"
#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/Processes.h"
#include "app/harness/ScriptedCommand.h"
#include "document/ProjectKeys.h"
#include "document/commands/PxCmdBeginSession.h"
#include "document/commands/PxCmdBeginSubSession.h"
#include "document/commands/PxCmdEndSession.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/commands/PxCmdProtect.h"
#include "document/commands/PxCmdRedo.h"
#include "document/commands/PxCmdReleaseAnalysis.h"
#include "document/commands/PxCmdSelect.h"
#include "document/commands/PxCmdSetVariable.h"
#include "document/commands/PxCmdUndo.h"
#include "support/ThreadStart.h"

#include <QAction>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <optional>
#include <vector>

using harness::QueueBlocker;

namespace {

class Objects : public harness::DocumentFixture {
protected:
    void SetUp() override { open(); }

    /// The outlines that `change` has repainted.
    static QList<QRectF> outlinesRepaintedBy(const std::function<void()>& change)
    {
        QList<QRectF> outlines;
        const QObject canvas;
        QObject::connect(&model(), &WkModel::rectDirty, &canvas, [&](const QRectF& rect, DirtyHint hint) {
            if (hint == DirtyHint::Outline)
                outlines.append(rect);
        });
        change();
        return outlines;
    }

    /// As the Select Tool does it.
    static void drag(ArrowTarget& target, ImagePointF from, ImagePointF to)
    {
        ShapeHit hit{.kind = ShapeHit::Kind::Inside, .point = from};
        target.shape()->startDrag(hit, from);
        target.shape()->dragTo(hit, to);
        ASSERT_TRUE(target.shape()->endDrag(hit, to));
        target.reshaped();
    }

    /// Whether `change` has the canvas drop the preview that it shows.
    static bool dropsThePreview(const std::function<void()>& change)
    {
        bool dropped = false;
        const QObject canvas;
        QObject::connect(&model(), &WkModel::rectDirty, &canvas,
                         [&](const QRectF&, DirtyHint, PatchPreviewWanted preview) {
                             dropped = dropped || preview == PatchPreviewWanted::Drop;
                         });
        change();
        return dropped;
    }

    /// Whether `change` has the canvas repaint all of the image.
    static bool repaintsTheWholeImage(const std::function<void()>& change)
    {
        bool whole = false;
        const QObject canvas;
        QObject::connect(&model(), &WkModel::rectDirty, &canvas,
                         [&](const QRectF& rect) { whole = whole || rect.contains(model().imageRect()); });
        change();
        return whole;
    }

    static bool isMarked(ImagePointF point, PxPixelStatus mark) { return model().statusAt(point) & mark; }

    /// The engine has died, and the patch is still there to be saved.
    void expectKeptForTheProject(const WkRegion* patch, const QSignalSpy& dead)
    {
        EXPECT_EQ(dead.size(), 1);
        EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
        EXPECT_EQ(model().regions(), QList<WkRegion*>{const_cast<WkRegion*>(patch)});
        const QVariantMap project = model().toVariant().toMap();
        EXPECT_EQ(project.value(ProjectKeys::ArrowTargets).toList().size(), 1);
    }
};

/// Begins a patch's sub-session on an engine thread that has no memory left.
struct StarvedBeginSubSession : PxCmdBeginSubSession {
    using PxCmdBeginSubSession::PxCmdBeginSubSession;

    void execute() override
    {
        const StarvedThread noMemory;
        PxCmdBeginSubSession::execute();
    }
};

TEST_F(Objects, ActivatingAPatchSwapsItToTheTopAndRepaintsOutlines)
{
    WkRegion* p = addRectPatch({0, 0, 10, 10});
    WkRegion* q = addRectPatch({5, 5, 10, 10});
    WkRegion* r = addRectPatch({40, 40, 10, 10});

    EXPECT_EQ(outlinesRepaintedBy([&] { p->activate(); }), QList<QRectF>({{40, 40, 10, 10}, {0, 0, 10, 10}}));
    EXPECT_EQ(model().regions(), QList({r, q, p}));
    EXPECT_EQ(p->colour(), userColour(UserColour::ActiveOutline));
    EXPECT_EQ(r->colour(), userColour(UserColour::Outline));
    EXPECT_EQ(model().currentBlendingStuff(), &p->blendingStuff());
    EXPECT_EQ(outlinesRepaintedBy([&] { q->activate(); }), QList{QRectF(0, 0, 15, 15)});

    QSignalSpy changed(&model(), &WkModel::activeRegionChanged);
    QSignalSpy ready(&model(), &WkModel::activeRegionReady);
    EXPECT_TRUE(outlinesRepaintedBy([&] { q->activate(); }).isEmpty());
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model().setActiveRegion(nullptr, WkModel::Deactivation::Silent), q);
    EXPECT_EQ(ready.size(), 0);
    model().setActiveRegion(nullptr);
    EXPECT_EQ(ready.size(), 1);
}

TEST_F(Objects, RemovingAPatchRepaintsItsTracedOutlineToo)
{
    open(harness::discPicture(), 8);
    // Traced along working pixels, it reaches from 8 to 32.
    WkRegion* patch = addPolyPatch({{10, 10}, {30, 10}, {30, 30}, {10, 30}});
    const QList<QRectF> outlines = outlinesRepaintedBy([&] { model().removeRegion(patch); });
    ASSERT_FALSE(outlines.isEmpty());
    EXPECT_TRUE(outlines.last().contains(QRectF(8, 8, 24, 24)));
}

TEST_F(Objects, TheActionsAndTheDeleteKeyFollowTheActiveObject)
{
    WkRegion* patch = addRectPatch({0, 0, 10, 10});
    ForcedEdge* edge = addForcedEdge({20, 20}, {40, 30});
    EXPECT_EQ(model().activeArrowTarget(), edge);
    EXPECT_FALSE(model().deleteRegionAction()->isEnabled());
    EXPECT_EQ(model().deleteForcedEdgeAction()->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(model().deleteRegionAction()->shortcut().isEmpty());

    patch->activate();
    EXPECT_FALSE(edge->isActive() || model().deleteForcedEdgeAction()->isEnabled());
    EXPECT_EQ(model().deleteRegionAction()->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(model().deleteForcedEdgeAction()->shortcut().isEmpty());

    model().protectAction()->trigger();
    EXPECT_TRUE(patch->isProtected() && model().protectAction()->isChecked());
    EXPECT_FALSE(model().clearMaskAction()->isEnabled() || model().autoFillKeepAction()->isEnabled());
    patch->setProtected(false);
    EXPECT_TRUE(model().autoFillDeleteAction()->isEnabled() && !model().protectAction()->isChecked());

    const QPointer guard = patch;
    model().deleteRegionAction()->trigger();
    EXPECT_TRUE(model().regions().isEmpty());
    EXPECT_TRUE(guard) << "the engine still reads its mask";
    waitUntilIdle();
    EXPECT_FALSE(guard);
}

TEST_F(Objects, ANewPatchStartsFromTheOptionsAppliedToTheImage)
{
    WkValue<int>& width = model().imageSegmentationStuff()->edos().width_;
    width.setCurrent(9);
    width.apply();
    width.setCurrent(20);
    EXPECT_EQ(addRectPatch({0, 0, 10, 10})->segmentationStuff().edos().width_.current(), 9);
}

// The mask of a large patch takes a while: the window's thread neither makes it as the beginning starts, nor
// for the outline or the colours of the active patch meanwhile, and what reads it waits for it.
TEST_F(Objects, APatchsMaskIsMadeByItsBeginningOffTheWindowsThread)
{
    QSignalSpy made(&model(), &WkModel::activeRegionMaskMade);
    for (const bool reshaped : {false, true}) {
        SCOPED_TRACE(reshaped ? "dragged" : "drawn");
        auto* patch = new RectRegion(ImagePointF(10, 10));
        patch->registerWithModel();
        patch->rectangle().moveCornerTo({40, 30});
        patch->beginSubSession();
        if (reshaped) {
            waitUntilIdle();
            drag(*patch, {20, 20}, {25, 25});
        }
        model().refreshActiveRegionOverlay();
        EXPECT_FALSE(patch->shape()->pixelState().hasMask());
        EXPECT_EQ(patch->maskImageUnlessPending(), nullptr);

        made.clear();
        waitUntilIdle();
        ASSERT_TRUE(patch->shape()->pixelState().hasMask());
        EXPECT_EQ(patch->shape()->pixelSum(), 30 * 20);
        EXPECT_NE(patch->segmentationStuff().sessionHandle(), nullptr);
        EXPECT_EQ(made.size(), 1) << "announced for the colours of the active patch";
        EXPECT_EQ(patch->maskImageUnlessPending(), patch->shape()->pixelState().mask());
        model().removeRegion(patch);
        waitUntilIdle();
    }
}

TEST_F(Objects, APatchMovedWhileItsMaskIsMadeBeginsAgainWithTheMaskOfWhereItIsNow)
{
    auto* patch = new RectRegion(ImagePointF(10, 10));
    patch->registerWithModel();
    patch->rectangle().moveCornerTo({30, 30});
    patch->beginSubSession();
    // Before the beginning has finished, which only the window's event loop lets it do.
    drag(*patch, {20, 20}, {60, 40});
    waitUntilIdle();
    ASSERT_TRUE(patch->shape()->pixelState().hasMask());
    const QImage& mask = *patch->shape()->pixelState().mask();
    EXPECT_EQ(QRect(mask.offset(), mask.size()), QRect(49, 29, 22, 22))
        << "the mask of the patch where it was";
    EXPECT_EQ(patch->shape()->pixelSum(), 20 * 20);
}

TEST_F(Objects, APatchThatCoversNothingRemovesItselfAndSaysWhy)
{
    const QPointer patch = new PolyRegion(ImagePointF(-50, -50));
    patch->registerWithModel();
    patch->beginSubSession();
    waitUntilIdle();
    EXPECT_FALSE(patch);
    EXPECT_EQ(model().activeRegion(), nullptr);
    ASSERT_EQ(host().failures.size(), 1);
    EXPECT_TRUE(host().failures[0].startsWith("The patch was removed because it"));

    WkRegion* moved = addRectPatch({10, 10, 20, 20});
    EXPECT_EQ(host().failures.size(), 1);
    drag(*moved, {20, 20}, {220, 220});
    waitUntilIdle();
    EXPECT_TRUE(model().regions().isEmpty()) << "dragged off the picture";
    EXPECT_EQ(host().failures, QStringList(2, host().failures[0]));
}

TEST_F(Objects, APatchThatTheEngineRanOutOfMemoryBeginningIsKeptForTheProject)
{
    const QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    auto* patch = new RectRegion(ImagePointF(10, 10));
    patch->registerWithModel();
    patch->rectangle().moveCornerTo({30, 30});
    // Made before, so that it is the engine that runs short, and not the mask.
    ASSERT_TRUE(patch->shape()->rasterised().hasMask());
    run(new StarvedBeginSubSession(&model(), patch, nullptr));
    expectKeptForTheProject(patch, dead);
    EXPECT_EQ(dead.value(0).value(1).toString(), "Out of memory");
}

TEST_F(Objects, APatchBegunOnAFaultedEngineIsKeptForTheProject)
{
    run(newSilentFault(model().rootSession()));
    ASSERT_FALSE(queue().isLibraryDead());
    const QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    expectKeptForTheProject(addRectPatch({10, 10, 20, 20}), dead);
}

TEST_F(Objects, APatchsOwnEdgesBegunOnAFaultedEngineEndTheEngine)
{
    WkRegion* patch = addRectPatch({10, 10, 20, 20});
    run(newSilentFault(model().rootSession()));
    const QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    patch->segmentationStuff().setChecked(true);
    patch->segmentationStuff().analyseImage();
    waitUntilIdle();
    expectKeptForTheProject(patch, dead);
    EXPECT_EQ(dead.value(0).value(0).toString(), "Finding Edges in Patch...");
}

TEST_F(Objects, APatchRasterisedWhileItWasDrawnGetsItsFinalArea)
{
    auto* patch = new RectRegion(ImagePointF(0, 0));
    patch->registerWithModel();
    patch->rectangle().moveCornerTo({5, 5});
    ASSERT_TRUE(patch->maskImage());
    patch->rectangle().moveCornerTo({30, 20});
    patch->beginSubSession();
    patch->setProtected(true);
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStProtected), 30 * 20);
}

TEST_F(Objects, ProtectionResistsStrokesAndFollowsItsPatch)
{
    WkRegion* moved = addRectPatch({0, 0, 20, 20});
    WkRegion* other = addRectPatch({60, 0, 20, 20});
    moved->setProtected(true);
    other->setProtected(true);
    other->deactivate();
    paint(PxStForeground, {0, 10}, {95, 10});
    EXPECT_FALSE(isMarked({10, 10}, PxStForeground));
    EXPECT_TRUE(isMarked({40, 10}, PxStForeground));

    drag(*moved, {10, 10}, {10, 40});
    waitUntilIdle();
    EXPECT_EQ(moved->reshapeCount(), 1);
    EXPECT_FALSE(isMarked({10, 10}, PxStProtected));
    EXPECT_TRUE(isMarked({10, 40}, PxStProtected) && isMarked({70, 10}, PxStProtected));

    moved->setProtected(false);
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStProtected), 20 * 20);
    model().removeRegion(other);
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStProtected), 0);
}

TEST_F(Objects, CancelDoesNotPartMarksFromTheirObjects)
{
    WkRegion* patch = addRectPatch({0, 0, 20, 20});
    ForcedEdge* deleted = addForcedEdge({30, 10.5}, {60, 10.5});
    {
        const QueueBlocker busy;
        patch->setProtected(true);
        (new ForcedEdge({30, 40.5}, 3))->polygon().addVertex({60, 40.5});
        deleted->activate();
        model().deleteActiveForcedEdgeSlot();
        queue().cancelCommandsSlot();
    }
    waitUntilIdle();
    EXPECT_TRUE(isMarked({10, 10}, PxStProtected));
    EXPECT_FALSE(isMarked({45, 10}, PxStForcedEdge));
    EXPECT_TRUE(isMarked({45, 40}, PxStForcedEdge));
}

// Revert All takes the patches and forced edges out of the document at once, and has their marks cleared
// ahead of the masks. Where a Cancel withdrew the clearing of the masks while the revert waited, the clearing
// of the forced edges' marks was skipped with it: the edges had gone and their marks stayed, holding strokes
// back where nothing showed why, and going into the project.
TEST_F(Objects, ARevertAllThatACancelCutsShortStillClearsTheMarksOfTheObjectsItTook)
{
    openAnalysed();
    maskDisc();
    cutOut();
    const QImage cutout = model().cutoutImage()->copy();
    addRectPatch({0, 0, 20, 20})->setProtected(true);
    addForcedEdge({30, 10.5}, {60, 10.5});
    ASSERT_TRUE(isMarked({10, 10}, PxStProtected) && isMarked({45, 10}, PxStForcedEdge));
    const int masked = countStatus(PxStAssigned);
    {
        const QueueBlocker busy;
        model().revertAll();
        queue().cancelCommandsSlot();
    }
    waitUntilIdle();
    EXPECT_TRUE(model().arrowTargets().isEmpty());
    EXPECT_EQ(countStatus(PxStForcedEdge), 0);
    EXPECT_EQ(countStatus(PxStProtected), 0);
    // What the Cancel withdrew stays undone: the masks, and the cut-out that was made of them.
    EXPECT_EQ(countStatus(PxStAssigned), masked);
    EXPECT_EQ(*model().cutoutImage(), cutout);
}

// Protecting a patch, taking its protection away or deleting a forced edge ended the engine for the rest of
// the run where the system gave the first of its commands no thread, for want of memory or of files, though
// the engine was then as it was before. The action is now put back in the window and told, the engine goes
// on, and the same action done again once there are threads is done.
TEST_F(Objects, AnActionWhoseEngineGetsNoThreadIsPutBackAndTheEngineGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QPointer<WkRegion> patch;
    QPointer<ForcedEdge> edge;
    const auto protection = [&] {
        return QString::asprintf("protected %d, marks %d", patch && patch->isProtected(),
                                 countStatus(PxStProtected));
    };
    const auto edges = [&] {
        return QString::asprintf("edges %d, active %d, marks %d %d", int(model().forcedEdges().size()),
                                 edge && edge->isActive(), isMarked({45, 10}, PxStForcedEdge),
                                 isMarked({45, 40}, PxStForcedEdge));
    };
    struct Action {
        const char* name;
        std::function<void()> before;
        std::function<void()> act;
        std::function<QString()> state;
        const char* done;
    };
    const std::vector<Action> actions = {
        {"Protect Patch",
         [&] {
             patch = addRectPatch({0, 0, 20, 20});
         },
         [&] { patch->setProtected(true); }, protection, "protected 1, marks 400"},
        {"Unprotect Patch",
         [&] {
             addRectPatch({60, 0, 20, 20})->setProtected(true);
             patch = addRectPatch({0, 0, 20, 20});
             patch->setProtected(true);
         },
         [&] { patch->setProtected(false); }, protection, "protected 0, marks 400"},
        {"Delete Forced Edge",
         [&] {
             edge = addForcedEdge({30, 10.5}, {60, 10.5});
             addForcedEdge({30, 40.5}, {60, 40.5});
             edge->activate();
         },
         [&] { model().deleteActiveForcedEdgeSlot(); }, edges, "edges 1, active 0, marks 0 1"},
    };
    for (const bool forWantOfFiles : {false, true}) {
        if (forWantOfFiles && harness::sanitizersWatch)
            continue; // They need files of their own to open.
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(action.name) + (forWantOfFiles ? ", of files" : ", of memory"));
            const auto refusedThenDone = [&] {
                action.before();
                waitUntilIdle();
                const QString before = action.state();
                bool idle = false;
                {
                    std::optional<ScopedThreadRefusal> noThreads;
                    if (forWantOfFiles)
                        harness::leaveDescriptorsFree(0);
                    else
                        noThreads.emplace();
                    action.act();
                    idle = QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000);
                    if (forWantOfFiles)
                        harness::leaveDescriptorsFree(64);
                }
                const QString after = action.state();
                const QString told = host().failures.join('|');
                const bool kept = idle && !queue().isLibraryDead();
                if (kept)
                    action.act();
                waitUntilIdle();
                std::fprintf(stderr, "told: %s\n%s, engine %s, again: %s\n", qUtf8Printable(told),
                             qUtf8Printable(after == before ? QStringLiteral("put back")
                                                            : "left " + after + " from " + before),
                             kept ? "kept" : "lost", qUtf8Printable(action.state()));
                std::_Exit(0);
            };
            const std::string told =
                std::string(forWantOfFiles ? "Too many open files" : "Out of memory") +
                ": the system could not start a thread while performing the operation: " + action.name;
            EXPECT_EXIT(refusedThenDone(), testing::ExitedWithCode(0),
                        "(^|\n)told: " + told + "\nput back, engine kept, again: " + action.done + "\n$");
        }
    }
}

// Two deletions that waited behind other work are both put back, the later first, where the first finds no
// thread; a stroke asked for after them is of the edges as the user left them, and then the edges stay gone
// rather than be put back: the engine goes on, and their marks go ahead of the next edit.
TEST_F(Objects, ActionsThatWaitedArePutBackTogetherUnlessOtherWorkWaitsBehindThem)
{
    for (const bool strokeBehind : {false, true}) {
        SCOPED_TRACE(strokeBehind ? "with a stroke behind" : "alone");
        ForcedEdge* first = addForcedEdge({30, 10.5}, {60, 10.5});
        ForcedEdge* second = addForcedEdge({30, 40.5}, {60, 40.5});
        QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
        {
            std::optional<QueueBlocker> busy(std::in_place);
            const ScopedThreadRefusal noThreads;
            first->activate();
            model().deleteActiveForcedEdgeSlot();
            second->activate();
            model().deleteActiveForcedEdgeSlot();
            if (strokeBehind)
                queue().submit(newBrushCommand(PxStForeground, {10, 60}, {70, 60}));
            busy.reset();
            ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000));
        }
        if (strokeBehind) {
            EXPECT_TRUE(dead.isEmpty());
            EXPECT_TRUE(model().forcedEdges().isEmpty());
            EXPECT_FALSE(host().failures.isEmpty());
            paint(PxStForeground, {10, 25}, {70, 25});
            EXPECT_FALSE(queue().isLibraryDead());
            EXPECT_FALSE(isMarked({45, 10}, PxStForcedEdge) || isMarked({45, 40}, PxStForcedEdge));
            EXPECT_TRUE(isMarked({40, 25}, PxStForeground));
            continue;
        }
        EXPECT_TRUE(dead.isEmpty());
        EXPECT_EQ(model().forcedEdges(), QList<ForcedEdge*>({first, second}));
        EXPECT_TRUE(first->isActive()) << "as before the first deletion";
        EXPECT_TRUE(isMarked({45, 10}, PxStForcedEdge) && isMarked({45, 40}, PxStForcedEdge));
        EXPECT_EQ(host().failures, QStringList{"Out of memory: the system could not start a thread while "
                                               "performing the operation: Delete Forced Edge"});
        model().closeImage();
        waitUntilIdle();
        open();
    }
}

// A patch whose sub-session the system gave no thread as the session began again, at a change of resolution,
// was removed from the document as one that cannot have one, and then the engine ended: the project that the
// user was then told to save had lost it. The patch now stays, with its protection, for that project.
TEST_F(Objects, APatchRefusedAThreadAsTheSessionBeginsAgainStaysForTheProject)
{
    const harness::DialogAnswerer user(QMessageBox::Yes);
    addRectPatch({0, 0, 20, 20})->setProtected(true);
    waitUntilIdle();
    std::optional<ScopedThreadRefusal> noThreads;
    const QObject watcher;
    QObject::connect(&queue(), &PelluxThread::commandStarted, &watcher, [&](PelluxCommand* command) {
        if (qobject_cast<PxCmdBeginSession*>(command) && !noThreads)
            noThreads.emplace();
    });
    model().setResolution(2);
    const bool settled = QTest::qWaitFor([&] { return queue().isIdle() || queue().isLibraryDead(); }, 10'000);
    noThreads.reset();
    ASSERT_TRUE(settled);
    EXPECT_TRUE(queue().isLibraryDead()) << "the patch's beginning is the engine's to complete";
    ASSERT_EQ(model().regions().size(), 1);
    EXPECT_TRUE(model().regions().front()->isProtected());
    EXPECT_EQ(model().toVariant().toMap().value(ProjectKeys::ArrowTargets).toList().size(), 1);
}

// A change of resolution that the system gave no thread ended the engine for the rest of the run: the old
// session had ended by then, and the next one could not begin. Without a thread to spare as the user asks for
// it, the change is now refused before anything has gone, and told: the resolution, the box that shows it,
// the patches and their marks stay, and the change is made once there are threads.
TEST_F(Objects, AChangeOfResolutionWithoutAThreadIsRefusedWhole)
{
    const harness::DialogAnswerer user(QMessageBox::Yes);
    addRectPatch({0, 0, 20, 20})->setProtected(true);
    waitUntilIdle();
    const int before = model().resolution();
    const int after = before == 1 ? 2 : 1;
    QSignalSpy changed(&model(), &WkModel::resolutionChanged);
    {
        const ScopedThreadRefusal noThreads;
        model().setResolution(after);
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000));
    }
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_EQ(model().resolution(), before);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.front(), QVariantList({before, before}));
    EXPECT_EQ(
        host().failures.join('|').toStdString(),
        "Out of memory: the system could not start a thread while performing the operation: Changing the "
        "Workspace Resolution");
    EXPECT_EQ(model().regions().size(), 1);
    EXPECT_EQ(countStatus(PxStProtected), 400);

    model().setResolution(after);
    waitUntilIdle();
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_EQ(model().resolution(), after);
    EXPECT_GT(countStatus(PxStProtected), 0);
}

// The same where the thread is refused only as the edges are given back, after the check: that ended the
// engine for the rest of the run, the edges still found. The change is now refused whole as above, and the
// edges stay found.
TEST_F(Objects, AChangeOfResolutionWhoseEdgesFindNoThreadToGoIsRefusedWhole)
{
    const harness::DialogAnswerer user(QMessageBox::Yes);
    analyse();
    addRectPatch({0, 0, 20, 20})->setProtected(true);
    waitUntilIdle();
    const int before = model().resolution();
    const int after = before == 1 ? 2 : 1;
    std::optional<ScopedThreadRefusal> noThreads;
    const QObject watcher;
    QObject::connect(&queue(), &PelluxThread::stateChanged, &watcher, [&] {
        if (qobject_cast<PxCmdReleaseAnalysis*>(queue().currentCommand()) && !noThreads)
            noThreads.emplace();
    });
    model().setResolution(after);
    const bool settled = QTest::qWaitFor([&] { return queue().isIdle() || queue().isLibraryDead(); }, 10'000);
    ASSERT_TRUE(noThreads) << "the edges were not given back";
    noThreads.reset();
    ASSERT_TRUE(settled);
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_EQ(model().resolution(), before);
    EXPECT_TRUE(model().imageSegmentationStuff()->isAnalysed());
    EXPECT_EQ(
        host().failures.join('|').toStdString(),
        "Out of memory: the system could not start a thread while performing the operation: Changing the "
        "Workspace Resolution");
    EXPECT_EQ(countStatus(PxStProtected), 400);

    QObject::disconnect(&queue(), &PelluxThread::stateChanged, &watcher, nullptr);
    model().setResolution(after);
    waitUntilIdle();
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_EQ(model().resolution(), after);
}

// As a picture or a project opens over this one, its edges are given back the same way: there the refusal
// ended the engine too. Now the edges stay found, the user is told, and the engine goes on.
TEST_F(Objects, EdgesGivenBackAsAnotherDocumentOpensStayWhereTheyFindNoThread)
{
    analyse();
    waitUntilIdle();
    {
        const ScopedThreadRefusal noThreads;
        ASSERT_TRUE(model().releaseEdgesOfImage());
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000));
    }
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_TRUE(model().imageSegmentationStuff()->isAnalysed());
    EXPECT_EQ(host().failures.join('|').toStdString(),
              "Out of memory: the system could not start a thread while performing the operation: Releasing "
              "Edges...");
}

// A protection put again once a clearing of every protection mark had run ended the engine where the system
// gave it no thread, though only that patch's marks were missing. The engine now goes on, the user is told,
// and the marks are put again ahead of the next edit, which they hold back.
TEST_F(Objects, AProtectionRefusedAThreadAfterTheClearingIsPutAgainBeforeTheNextEdit)
{
    WkRegion* kept = addRectPatch({0, 0, 20, 20});
    WkRegion* freed = addRectPatch({60, 0, 20, 20});
    kept->setProtected(true);
    freed->setProtected(true);
    freed->deactivate();
    kept->deactivate();
    waitUntilIdle();
    std::optional<ScopedThreadRefusal> noThreads;
    const QObject watcher;
    QObject::connect(&queue(), &PelluxThread::stateChanged, &watcher, [&] {
        if (qobject_cast<PxCmdProtect*>(queue().currentCommand()) && !noThreads)
            noThreads.emplace();
    });
    freed->setProtected(false);
    const bool settled = QTest::qWaitFor([&] { return queue().isIdle() || queue().isLibraryDead(); }, 10'000);
    ASSERT_TRUE(noThreads) << "no protection was put again";
    noThreads.reset();
    QObject::disconnect(&queue(), &PelluxThread::stateChanged, &watcher, nullptr);
    ASSERT_TRUE(settled);
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_TRUE(kept->isProtected());
    EXPECT_FALSE(freed->isProtected());
    EXPECT_EQ(host().failures.join('|').toStdString(),
              "Out of memory: the system could not start a thread while performing the operation: Protecting "
              "Patch... It will be tried again before the next operation.");

    const unsigned mark = queue().numCmdsSubmitted();
    paint(PxStForeground, {0, 10}, {95, 10});
    EXPECT_EQ(queue().numCmdsSubmitted() - mark - queue().voidedSince(mark), 1u)
        << "the marks put again are no change to save";
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_EQ(countStatus(PxStProtected), 400);
    EXPECT_FALSE(isMarked({10, 10}, PxStForeground)) << "the stroke ran over the protection";
    EXPECT_TRUE(isMarked({70, 10}, PxStForeground));
}

// Revert All, refused a thread for the clearing of the marks or of the masks, left the masks as they were but
// the patches and forced edges that it had taken out of the document gone, and with them their marks: a
// project saved then kept masks without the objects that they were made with. The objects now go only once
// the masks have been cleared: refused, all stays, their marks are put again, and the user is told so, once:
// the refusal of the clearing and the revert left undone were two boxes of one event.
TEST_F(Objects, RevertAllRefusedAThreadKeepsTheMasksWithThePatchesAndForcedEdgesAndTheirMarks)
{
    const struct {
        const char* name;
        bool (*refused)(const PelluxCommand&);
    } cases[] = {
        {"every command", [](const PelluxCommand&) { return true; }},
        {"the masks' clearing alone",
         [](const PelluxCommand& command) {
             return command.text() == "Making Selection..." && command.mayGoUndone();
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        addRectPatch({0, 0, 20, 20})->setProtected(true);
        ForcedEdge* edge = addForcedEdge({30, 40.5}, {60, 40.5});
        model().setActiveForcedEdge(nullptr);
        paint(PxStBackground, {70, 50}, {90, 50});
        waitUntilIdle();
        QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
        {
            std::optional<ScopedThreadRefusal> noThreads;
            const QObject watcher;
            QObject::connect(&queue(), &PelluxThread::stateChanged, &watcher, [&] {
                const PelluxCommand* current = queue().currentCommand();
                if (current && each.refused(*current))
                    noThreads.emplace();
                else
                    noThreads.reset();
            });
            model().revertAll();
            ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000));
        }
        EXPECT_TRUE(dead.isEmpty());
        EXPECT_TRUE(isMarked({80, 50}, PxStBackground)) << "the masks stay as they were";
        EXPECT_EQ(model().regions().size(), 1);
        EXPECT_EQ(model().forcedEdges(), QList<ForcedEdge*>{edge});
        // One refusal, told once, of what the user asked for and of what stays: the marks that are put
        // again ahead of the next command are no work of the user's to try again.
        EXPECT_EQ(host().failures.join('|').toStdString(),
                  "Out of memory: the system could not start a thread while performing the operation: Revert "
                  "All. The masks, the patches and the forced edges stay as they were.");

        paint(PxStForeground, {0, 10}, {95, 10});
        EXPECT_FALSE(queue().isLibraryDead());
        EXPECT_EQ(countStatus(PxStProtected), 400);
        EXPECT_TRUE(isMarked({45, 40}, PxStForcedEdge));
        EXPECT_FALSE(isMarked({10, 10}, PxStForeground)) << "the stroke ran over the protection";
        EXPECT_TRUE(isMarked({70, 10}, PxStForeground));

        host().failures.clear();
        model().revertAll();
        waitUntilIdle();
        EXPECT_TRUE(model().arrowTargets().isEmpty());
        EXPECT_EQ(countStatus(PxStAssigned | PxStQualifiers), 0);
        EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
    }
}

// Deleting or reshaping a patch ended the engine where the end of the patch's sub-session found no thread,
// though the session could as well end later. The engine now goes on, the user is told, the patch is gone or
// reshaped as asked, and the old sub-session ends ahead of the next command.
TEST_F(Objects, APatchsSessionThatFindsNoThreadToEndEndsAheadOfTheNextCommand)
{
    struct Change {
        const char* name;
        std::function<void(WkRegion&)> make;
        int protectedAfter;
        bool protectedAtNewPlace;
    };
    const Change changes[] = {
        {"Delete Patch", [](WkRegion& patch) { model().removeRegion(&patch); }, 0, false},
        {"reshape",
         [](WkRegion& patch) {
             drag(patch, {10, 10}, {10, 40});
         },
         400, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        WkRegion* patch = addRectPatch({0, 0, 20, 20});
        patch->setProtected(true);
        waitUntilIdle();
        QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
        std::optional<ScopedThreadRefusal> noThreads;
        const QObject watcher;
        QObject::connect(&queue(), &PelluxThread::stateChanged, &watcher, [&] {
            const bool ending = qobject_cast<PxCmdEndSession*>(queue().currentCommand()) != nullptr;
            if (ending && !noThreads)
                noThreads.emplace();
            else if (!ending && queue().currentCommand())
                noThreads.reset();
        });
        change.make(*patch);
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle() || queue().isLibraryDead(); }, 10'000));
        QObject::disconnect(&queue(), &PelluxThread::stateChanged, &watcher, nullptr);
        noThreads.reset();
        EXPECT_TRUE(dead.isEmpty());
        EXPECT_EQ(host().failures.join('|').toStdString(),
                  "Out of memory: the system could not start a thread while performing the operation: Ending "
                  "Session... It will be tried again before the next operation.");
        EXPECT_EQ(countStatus(PxStProtected), change.protectedAfter);
        EXPECT_EQ(isMarked({10, 40}, PxStProtected), change.protectedAtNewPlace);

        QStringList started;
        QObject::connect(&queue(), &PelluxThread::commandStarted, &watcher,
                         [&](const PelluxCommand* command) { started << command->text(); });
        paint(PxStForeground, {40, 55}, {90, 55});
        EXPECT_EQ(started.value(0), "Ending Session...");
        EXPECT_EQ(started.value(1), "Brushing...");
        EXPECT_FALSE(queue().isLibraryDead());
        host().failures.clear();
        model().closeImage();
        waitUntilIdle();
        open();
    }
}

TEST_F(Objects, AChangeOfResolutionKeepsAllButPaintedPatches)
{
    addRectPatch({0, 0, 20, 20})->setProtected(true);
    addRectPatch({60, 40, 20, 20})->setProtected(true);
    addBrushPatch({40, 10}, {50, 10});
    addForcedEdge({30, 31}, {60, 31});
    {
        const harness::DialogAnswerer user(QMessageBox::Yes);
        const QueueBlocker busy;
        auto* waiting = new RectRegion(ImagePointF(0, 40));
        waiting->registerWithModel();
        waiting->rectangle().moveCornerTo({10, 50});
        waiting->beginSubSession();
        model().setResolution(2);
    }
    waitUntilIdle();

    ASSERT_EQ(model().regions().size(), 3);
    for (WkRegion* patch : model().regions())
        EXPECT_TRUE(patch->segmentationStuff().sessionHandle() && !patch->isBrushRegion());
    EXPECT_EQ(countStatus(PxStProtected), 2 * 10 * 10);
    EXPECT_TRUE(isMarked({70, 50}, PxStProtected));
    EXPECT_TRUE(isMarked({45, 31}, PxStForcedEdge));
    EXPECT_FALSE(isMarked({45, 33}, PxStForcedEdge) || isMarked({45, 29}, PxStForcedEdge));
}

// A patch's edge width is a width in the picture, whichever patch the panel shows: each patch with edges of
// its own finds them at the new resolution as wide as before, and the way back gives the width it had.
TEST_F(Objects, AChangeOfResolutionKeepsEveryPatchsEdgeWidthInThePicture)
{
    const struct {
        int width, knownInPicture, widthAtHalf;
    } cases[] = {{6, 6, 3}, {4, -1, 2}, {3, -1, 1}, {1, 1, 1}};
    std::vector<WkRegion*> patches;
    for (const auto& c : cases) {
        WkRegion* patch = addRectPatch({10, 10, 30, 30});
        EDOs& values = patch->segmentationStuff().edos();
        values.width_.setCurrent(c.width);
        values.widthInImageCoords_ = c.knownInPicture;
        patch->segmentationStuff().setChecked(true);
        patch->segmentationStuff().analyseImage();
        patches.push_back(patch);
    }
    model().setActiveRegion(nullptr);
    waitUntilIdle();

    for (const int divisor : {2, 1}) {
        model().setResolution(divisor);
        waitUntilIdle();
        for (std::size_t i = 0; i < patches.size(); ++i) {
            const int expected = divisor == 2 ? cases[i].widthAtHalf : cases[i].width;
            const SegmentationStuff& own = patches[i]->segmentationStuff();
            EXPECT_EQ(own.edos().width_.applied(), expected) << "patch " << i << " at 1:" << divisor;
            ASSERT_TRUE(own.isAnalysed());
            EXPECT_EQ(own.analysedHandle()->edgeWidth, unsigned(expected))
                << "patch " << i << " at 1:" << divisor;
        }
    }
}

TEST_F(Objects, AForcedEdgesWidthAndAPatchsOwnAnalysisAreUnsavedWork)
{
    ForcedEdge* edge = addForcedEdge({30, 31}, {60, 31}, 3);
    WkRegion* patch = addRectPatch({10, 10, 20, 20});
    const struct {
        const char* change;
        std::function<void()> make;
        unsigned counted;
    } cases[] = {
        {"the same width", [&] { edge->setWidth(3); }, 0},
        {"another width", [&] { edge->setWidth(9); }, 1},
        {"own analysis", [&] { patch->segmentationStuff().setChecked(true); }, 1},
        {"own analysis again", [&] { patch->segmentationStuff().setChecked(true); }, 0},
        {"the image's analysis", [&] { model().imageSegmentationStuff()->setChecked(true); }, 0},
    };
    for (const auto& c : cases) {
        const unsigned before = queue().numCmdsSubmitted();
        c.make();
        EXPECT_EQ(queue().numCmdsSubmitted() - before, c.counted) << c.change;
    }
    EXPECT_EQ(edge->width(), 9);
}

TEST_F(Objects, AReshapedForcedEdgeIsStampedAgainOnceAndBeforeAutoFill)
{
    ForcedEdge* edge = addForcedEdge({30, 10.5}, {60, 10.5});
    ASSERT_TRUE(edge->selectionImage());
    drag(*edge, {45, 10}, {45, 50});
    EXPECT_TRUE(queue().isIdle());

    model().autoFillImageWithKeepSlot();
    waitUntilIdle();
    EXPECT_FALSE(isMarked({45, 10}, PxStForcedEdge));
    EXPECT_TRUE(isMarked({45, 50}, PxStForcedEdge));
    resubmitForcedEdges();
    EXPECT_TRUE(queue().isIdle());
}

TEST_F(Objects, AnAbandonedForcedEdgeIsRepaintedAway)
{
    auto* edge = new ForcedEdge({10, 10}, 3);
    edge->polygon().addVertex({30, 10});
    EXPECT_EQ(outlinesRepaintedBy([&] { model().removeForcedEdge(edge); }), QList{QRectF(10, 10, 20, 0)});
    EXPECT_TRUE(model().forcedEdges().isEmpty());
}

TEST_F(Objects, APatchPreviewGoesWithEveryChangeOfTheMasksAndShapeThatItShowed)
{
    openAnalysed(harness::grainyDiscPicture());
    maskDisc();
    RectRegion* hair = addRectPatch({60, 40, 50, 40});
    hair->blendingStuff().options().isChoices_ = true;
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a stroke in the patch",
         [this] {
             paint(PxStComplex, {70, 60}, {100, 60});
         }},
        {"undo", [this] { run(new PxCmdUndo(&model())); }},
        {"redo", [this] { run(new PxCmdRedo(&model())); }},
        {"auto-fill",
         [this] {
             model().autoFillWithDeleteSlot();
             waitUntilIdle();
         }},
        {"cleaning",
         [this] {
             model().cleanLastSelection();
             waitUntilIdle();
         }},
        {"clearing the patch",
         [this] {
             model().clearMaskInActiveRegionSlot();
             waitUntilIdle();
         }},
        {"moving the patch",
         [&] {
             drag(*hair, {80, 60}, {76, 58});
             waitUntilIdle();
         }},
        {"a tuning variable of the blending",
         [this] { run(new PxCmdSetVariable(&model(), "BlendMode", 1)); }},
        {"drawing a forced edge",
         [this] {
             addForcedEdge({70, 45}, {70, 75});
         }},
        {"deleting it",
         [this] {
             model().deleteActiveForcedEdgeSlot();
             waitUntilIdle();
         }},
    };
    for (const auto& [name, change] : changes) {
        EXPECT_FALSE(dropsThePreview([&] { run(new PxCmdGenerateMask(&model(), hair)); })) << name;
        EXPECT_TRUE(dropsThePreview(change)) << name;
    }
    run(new PxCmdUndo(&model()));
    run(new PxCmdGenerateMask(&model(), hair));
    EXPECT_FALSE(dropsThePreview([this] {
        model().cleanLastSelection();
        waitUntilIdle();
    })) << "a clean without a selection to clean changes nothing";
    EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
}

TEST_F(Objects, TheImagesEdgesComeBackEverywhereOnceAPatchWithItsOwnGivesWay)
{
    host().showsEdges = true;
    openAnalysed(harness::grainyDiscPicture());
    PolyRegion* own = addPolyPatch({{10, 10}, {70, 10}, {10, 70}});
    own->segmentationStuff().setChecked(true);
    own->segmentationStuff().analyseImage();
    waitUntilIdle();
    drag(*own, {20, 20}, {24, 22});
    waitUntilIdle();
    ASSERT_TRUE(own->segmentationStuff().isAnalysed());

    BrushRegion* brush = nullptr;
    EXPECT_TRUE(repaintsTheWholeImage([&] {
        brush = addBrushPatch({110, 90}, {140, 90});
    })) << "from a patch with edges of its own to one without";
    EXPECT_TRUE(repaintsTheWholeImage([&] { own->activate(); })) << "and back";
    brush->activate();
    EXPECT_FALSE(repaintsTheWholeImage([&] { model().setActiveRegion(nullptr); }))
        << "the image's edges were shown already";

    // Checked, it shows its own edges, which before an analysis are the outline of its mask.
    brush->segmentationStuff().setChecked(true);
    EXPECT_TRUE(repaintsTheWholeImage([&] { brush->activate(); }));
    host().showsEdges = false;
    EXPECT_FALSE(repaintsTheWholeImage([&] { own->activate(); })) << "no edges are shown";
}

TEST_F(Objects, APatchsOverlayIsRepaintedInWholeWorkingPixels)
{
    open(harness::discPicture(), 4);
    const QImage mask = *addRectPatch({9, 9, 14, 14})->maskImage();
    const QSignalSpy repaints(&model(), &WkModel::rectDirty);
    model().refreshActiveRegionOverlay();
    ASSERT_EQ(repaints.size(), 1);
    EXPECT_TRUE(repaints[0][0].toRectF().contains(QRectF(4 * mask.offset(), 4 * mask.size())));
}

/// The commands that read a patch's mask on the engine's thread share its pixels, which are never written
/// once made, rather than copy them on the window's thread as they are prepared: over a patch of the whole
/// picture that copy held the window still. They let go of them when they end.
TEST_F(Objects, TheCommandsThatReadAPatchsMaskShareItAndLetItGo)
{
    openAnalysed(harness::grainyDiscPicture());
    maskDisc();
    RectRegion* patch = addRectPatch({60, 40, 50, 40});
    waitUntilIdle();
    ASSERT_TRUE(patch->maskImage());
    const std::pair<const char*, std::function<PelluxCommand*()>> commands[] = {
        {"Create Cut-Out", [this] { return new PxCmdGenerateMask(&model()); }},
        {"Preview", [&] { return new PxCmdGenerateMask(&model(), patch); }},
        {"Protect", [&] { return new PxCmdProtect(&model(), patch); }},
        {"a fill of the patch",
         [&] { return new PxCmdSelect(&model(), patch, PxStUnassigned, PxStForeground, false); }},
    };
    for (const auto& [name, make] : commands) {
        std::optional<bool> sharedWhileRunning;
        const QObject watcher;
        QObject::connect(&queue(), &PelluxThread::commandStarted, &watcher,
                         [&](PelluxCommand*) { sharedWhileRunning = !patch->maskImage()->isDetached(); });
        run(make());
        EXPECT_EQ(sharedWhileRunning, true) << name;
        EXPECT_TRUE(patch->maskImage()->isDetached()) << name << " kept the mask";
    }
    EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
}

/// Where a mask's pixels of 1 lie in the working image, a byte a pixel.
QByteArray placed(const QImage& mask)
{
    const QSize size = WkModel::theModel()->workingSize();
    QByteArray pixels(qsizetype(size.width()) * size.height(), 0);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.constScanLine(y)[x])
                pixels[(mask.offset().y() + y) * size.width() + mask.offset().x() + x] = 1;
        }
    }
    return pixels;
}

/// Where the statuses have any of the bits, a byte a pixel.
QByteArray marks(PxPixelStatus bits)
{
    const QImage& statuses = WkModel::theModel()->statusArray()->statusImage();
    QByteArray pixels;
    for (int y = 0; y < statuses.height(); ++y) {
        for (int x = 0; x < statuses.width(); ++x)
            pixels.append(char((statuses.constScanLine(y)[x] & bits) != 0));
    }
    return pixels;
}

/// A stroke's and a forced edge's masks, a byte a pixel, are made on the engine's thread from what the
/// command took of the painted bits or the line, and mark the pixels that a mask made at once marks: over a
/// stroke or an edge across a large picture, making and copying them as the command was made held the
/// window still.
TEST_F(Objects, AStrokeOrAForcedEdgeHasItsMaskMadeOnTheEnginesThread)
{
    for (const int divisor : {1, 2}) {
        SCOPED_TRACE(divisor);
        open(harness::discPicture({160, 120}), divisor);
        host().setBrushSize(9);

        WkBrushing* stroke = newStroke({12, 20}, {150, 40});
        const QByteArray painted =
            placed(stroke->brushing().makePxSelectionQImage(QPen(Qt::NoPen), QBrush(Qt::color1)));
        {
            const harness::QueueBlocker busy;
            queue().submit(
                new PxCmdSelect(&model(), stroke, PxStClasses, PxStForeground, PxSelectExact, true));
            EXPECT_FALSE(stroke->brushing().pixelState().hasMask()) << "the stroke's mask made at once";
            EXPECT_FALSE(stroke->brushing().mask().isDetached()) << "the painted bits copied";
        }
        waitUntilIdle();
        EXPECT_EQ(marks(PxStForeground), painted);

        auto* edge = new ForcedEdge({10, 110.5}, 3);
        edge->polygon().addVertex({150, 70.5});
        const QByteArray line = placed(*edge->selectionImage());
        edge->dropSelection();
        {
            const harness::QueueBlocker busy;
            edge->beginEngineWork();
            EXPECT_FALSE(edge->polygon().pixelState().hasMask()) << "the edge's mask made at once";
        }
        waitUntilIdle();
        EXPECT_EQ(marks(PxStForcedEdge), line);
        EXPECT_FALSE(edge->hasStaleStamp());
    }
    EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
}

TEST_F(Objects, AForcedEdgeBlendsWhereItWasDrawn)
{
    QImage plain(160, 48, QImage::Format_ARGB32);
    plain.fill(Qt::gray);
    openAnalysed(plain, 2);
    model().imageBlendingStuff()->options().autoBlueWidthF_ = 0;
    host().size = 100;
    paint(PxStForeground, {20, 0}, {20, 48}); // Up to x = 120.
    model().autoFillImageWithDeleteSlot();
    const auto softPixelsInRow = [](int y) {
        int count = 0;
        for (int x = 110; x < 130; ++x)
            count += cutoutAlphaAt(x, y) % 255 != 0;
        return count;
    };
    cutOut();
    const int without = softPixelsInRow(8);

    addForcedEdge({120, 0}, {120, 16}, 8);
    cutOut();
    EXPECT_GT(softPixelsInRow(8), without + 2);
    EXPECT_EQ(softPixelsInRow(44), without);
}

} // namespace
