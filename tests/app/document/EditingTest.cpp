#include "app/document/CancelledAtOnce.h"
#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/Processes.h"
#include "app/harness/ScriptedCommand.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/commands/PxCmdRedo.h"
#include "document/commands/PxCmdRevertOutput.h"
#include "document/commands/PxCmdSetStatus.h"
#include "document/commands/PxCmdUndo.h"
#include "image/ImageDescriptors.h"
#include "image/OvSourceImage.h"
#include "support/MainFrame.h"
#include "support/MemoryShortage.h"
#include "support/ThreadStart.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <optional>

#include <sys/wait.h>

using harness::discPicture;
using harness::QueueBlocker;

namespace {

class Editing : public harness::DocumentFixture {
protected:
    void cancelledAtOnce(const std::function<void()>& submit) { ::cancelledAtOnce(queue(), submit); }

    void preview(WkRegion* patch) { run(new PxCmdGenerateMask(&model(), patch)); }
    bool isCutoutCurrent() { return lastCutoutSubmissionCount() == queue().numCmdsSubmitted(); }
};

TEST_F(Editing, AStrokeLeavesTheCanvasWhenItsCommandEnds)
{
    open();
    queue().submit(newBrushCommand(PxStForeground, {10, 40}, {70, 40}));
    EXPECT_EQ(model().brushings().size(), 1);
    waitUntilIdle();
    EXPECT_TRUE(model().brushings().isEmpty());
    EXPECT_EQ(model().statusAt({60, 40}), PxStForeground);
    EXPECT_EQ(model().statusAt({40, 60}), PxStUnassigned);
}

TEST_F(Editing, AStrokeThatNeedsEdgesSaysWhenThereAreNone)
{
    open();
    paint(PxStForeground, {44, 32}, {50, 32});
    paint(PxStBackground, {44, 36}, {50, 36});
    EXPECT_EQ(host().tip, "") << "plain strokes go without their Blend band";
    paint(PxStBackground, {5, 5}, {9, 5}, PxSelectLocal);
    EXPECT_TRUE(host().tip.startsWith("Brushing failed because no segmentation was available."));
    EXPECT_TRUE(host().failures.isEmpty()) << "the tip has said it";

    analyse();
    SegmentationStuff& own = addRectPatch({0, 0, 40, 30})->segmentationStuff();
    own.setChecked(true);
    paint(PxStBackground, {5, 5}, {9, 5}, PxSelectLocal);
    EXPECT_EQ(host().tip, "Use the <b>Apply</b> button to analyze the patch");
    EXPECT_EQ(model().statusAt({7, 5}), PxStUnassigned);

    own.analyseImage();
    paint(PxStBackground, {5, 5}, {9, 5}, PxSelectLocal);
    EXPECT_EQ(model().statusAt({7, 5}), PxStBackground);
    EXPECT_NE(own.analysedHandle(), own.sessionHandle());
}

TEST_F(Editing, WorkInAPatchStaysInsideItAndIsUndoneWithTheImage)
{
    openAnalysed();
    addRectPatch({10, 10, 20, 30});
    paint(PxStBackground, {0, 20}, {90, 20});
    EXPECT_EQ(model().statusAt({20, 20}), PxStBackground);
    EXPECT_EQ(model().statusAt({70, 20}), PxStUnassigned);

    model().autoFillWithDeleteSlot();
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStBackground), 20 * 30);
    model().clearMaskInActiveRegionSlot();
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStAssigned), 0);
    run(new PxCmdUndo(&model()));
    EXPECT_EQ(countStatus(PxStBackground), 20 * 30);
}

TEST_F(Editing, CleaningFillsSmallHoles)
{
    openAnalysed();
    host().size = 30;
    paint(PxStBackground, {12, 16}, {12, 48});
    host().size = 2;
    paint(PxStUnassigned, {10, 30}, {10, 30});
    ASSERT_EQ(model().statusAt({10, 30}), PxStUnassigned);

    host().strength = 5;
    model().cleanStatuses(PxStForeground);
    waitUntilIdle();
    EXPECT_EQ(model().statusAt({10, 30}), PxStUnassigned);
    model().cleanStatuses(PxStAssigned);
    waitUntilIdle();
    EXPECT_EQ(model().statusAt({10, 30}), PxStBackground);
}

// Cleaning every mask selects and cleans each class in turn, and each of those calls reports from the start.
TEST_F(Editing, CleaningAllMasksMovesItsBarForwardOnly)
{
    openAnalysed();
    paint(PxStBackground, {12, 16}, {12, 48});
    paint(PxStForeground, {70, 16}, {70, 48});
    const UnthrottledProgress everyReport;
    QList<int> shares;
    const QObject listening;
    QObject::connect(&queue(), &PelluxThread::commandProgress, &listening,
                     [&shares](int percent) { shares.append(percent); });
    model().cleanStatuses(PxStAssigned);
    waitUntilIdle();
    ASSERT_GT(shares.size(), 6) << testing::PrintToString(shares);
    EXPECT_TRUE(std::ranges::is_sorted(shares)) << testing::PrintToString(shares);
    EXPECT_EQ(shares.last(), 100);
}

TEST_F(Editing, CleaningTheLastSelectionCleansWhereItWasMadeAndRecordsOnlyAChange)
{
    openAnalysed();
    host().strength = 5;
    const auto cleanLast = [this] {
        model().cleanLastSelection();
        waitUntilIdle();
    };
    cleanLast();
    EXPECT_EQ(model().numUndo(), 0u) << "with no selection at all";
    // A ring of Delete around a hole of a few pixels at (30, 30).
    const auto strokeRing = [this] {
        host().size = 4;
        auto* ring = new WkBrushing(Qt::green);
        ring->brushing().beginStroke({27, 27});
        for (const ImagePointF corner : {ImagePointF(33, 27), {33, 33}, {27, 33}, {27, 27}})
            ring->brushing().strokeTo(corner);
        run(new PxCmdSelect(&model(), ring, PxStClasses & ~PxStBackground, PxStBackground, PxSelectExact,
                            true));
    };

    const std::pair<const char*, std::function<void()>> places[] = {
        {"the image", [] {}},
        {"a rectangle patch",
         [this] {
             addRectPatch({16, 16, 28, 28});
         }},
    };
    for (const auto& [name, enter] : places) {
        SCOPED_TRACE(name);
        enter();
        strokeRing();
        ASSERT_EQ(model().statusAt({30, 30}), PxStUnassigned);
        ASSERT_EQ(model().statusAt({33, 30}), PxStBackground);
        const unsigned stroked = model().numUndo();

        cleanLast();
        EXPECT_EQ(model().statusAt({30, 30}), PxStBackground);
        EXPECT_EQ(model().numUndo(), stroked + 1);
        cleanLast();
        EXPECT_EQ(model().numUndo(), stroked + 1) << "with no hole left";

        // An undo ends the selection: cleaning then does nothing, and leaves what can be redone.
        run(new PxCmdUndo(&model()));
        cleanLast();
        EXPECT_EQ(model().statusAt({30, 30}), PxStUnassigned);
        EXPECT_EQ(model().numUndo(), stroked);
        EXPECT_EQ(model().numRedo(), 1u);
        run(new PxCmdUndo(&model()));
        model().setActiveRegion(nullptr);
    }

    // A patch that is gone takes its selection, and its session, along.
    RectRegion* gone = addRectPatch({16, 16, 28, 28});
    strokeRing();
    model().removeRegion(gone);
    waitUntilIdle();
    const unsigned before = model().numUndo();
    cleanLast();
    EXPECT_EQ(model().statusAt({30, 30}), PxStUnassigned);
    EXPECT_EQ(model().numUndo(), before);
    EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
}

TEST_F(Editing, CleaningBeforeTheEdgesAreFoundSaysSo)
{
    open();
    paint(PxStBackground, {12, 16}, {12, 48});
    model().cleanStatuses(PxStAssigned);
    waitUntilIdle();
    ASSERT_EQ(host().failures.size(), 1);
    EXPECT_TRUE(host().failures[0].startsWith("Cleaning failed because the edges have not been found"));
    EXPECT_FALSE(queue().isLibraryDead());
}

TEST_F(Editing, WorkThatTheEngineRefusesSaysSoOnceForEachKindOfWork)
{
    openAnalysed();
    maskDisc();
    const QByteArray masks = statusBytes();

    // The same statuses in a status image of another context: the engine turns it down, and stays well.
    PxImage* own = model().engineStatusImage();
    PxContext* other = PxInit();
    const PxImage view = model().workingImageView();
    PxImage* foreign =
        PxNewStatusImage(other, view.width, view.height, view.rowBytes, view.pixelType, view.data);
    PxSession* session = PxBeginSession(other, view.width, view.height, view.rowBytes, view.pixelType,
                                        view.data, nullptr, nullptr, nullptr);
    const QImage statuses = model().statusArray()->statusImage().copy();
    const PxSelection everywhere = rawImageView(statuses);
    ASSERT_EQ(PxSetStatus(session, foreign, &everywhere, nullptr, nullptr), PxOk);
    model().setStatusImage(foreign);
    {
        const QueueBlocker blocker;
        model().generateMaskSlot();
        model().generateMaskSlot();
        model().cleanStatuses(PxStAssigned);
        model().autoFillImageWithKeepSlot();
    }
    waitUntilIdle();
    model().setStatusImage(own);
    PxFinish(other);

    ASSERT_EQ(host().failures.size(), 3) << host().failures.join('\n').toStdString();
    EXPECT_TRUE(host().failures[0].startsWith("Creating Cut-out failed because"));
    EXPECT_TRUE(host().failures[1].startsWith("Cleaning failed because"));
    EXPECT_TRUE(host().failures[2].startsWith("Auto-Filling failed because"));
    EXPECT_FALSE(queue().isLibraryDead());

    model().refreshAfterCommand();
    EXPECT_EQ(statusBytes(), masks);
    cutOut();
    EXPECT_EQ(host().failures.size(), 3);
    EXPECT_EQ(cutoutAlphaAt(4, 4), 0);
    EXPECT_EQ(cutoutAlphaAt(48, 32), 255);
}

TEST_F(Editing, ACancelledCommandLeavesEarlierStrokesAlone)
{
    openAnalysed();
    // Without a Blend band the preview's fill of its rectangle gives it Delete pixels; the whole image has
    // no such fill.
    model().imageBlendingStuff()->options().autoBlueWidthF_ = 0;
    paint(PxStForeground, {44, 32}, {52, 32});
    paint(PxStBackground, {6, 6}, {6, 58});
    addRectPatch({0, 0, 60, 40});
    const QByteArray before = statusBytes();

    const std::function<void()> commands[] = {[] { model().cleanStatuses(PxStAssigned); },
                                              [] { model().autoFillWithKeepSlot(); },
                                              [] { model().autoFillImageSlot(); }};
    for (const auto& command : commands) {
        cancelledAtOnce(command);
        EXPECT_EQ(statusBytes(), before);
        EXPECT_EQ(model().numUndo(), 2u);
    }
}

// Each of these is refused or finds nothing to do. It leaves no undo step, takes away nothing that could be
// redone, and is no work to save.
// An edit of the image opens its action before the engine knows whether it will change anything, and that
// lets what could be redone go; an action that changed nothing stays as an empty step, undone without a
// change. A patch's edit opens the image's action only where it has something to push.
TEST_F(Editing, WorkThatIsRefusedOrFindsNothingToDoCountsNoChangeAndLeavesThePatchesHistoryAlone)
{
    const struct {
        const char* name;
        bool analysed;
        int emptySteps; ///< Left in the image's history, where the redo list is let go.
        std::function<void()> prepare;
        std::function<void()> attempt;
    } refusals[] = {
        {"a stroke by segments before the edges are found", false, 1, [] {},
         [&] {
             paint(PxStBackground, {5, 5}, {9, 5}, PxSelectLocal);
         }},
        {"a clean before the edges are found", false, 1, [] {},
         [&] {
             model().cleanStatuses(PxStAssigned);
             waitUntilIdle();
         }},
        {"a stroke outside the picture", true, 1, [] {},
         [&] {
             paint(PxStForeground, {-40, -40}, {-20, -30});
         }},
        {"a stroke in a patch that misses the patch", true, -1,
         [&] {
             addRectPatch({0, 0, 20, 20});
         },
         [&] {
             paint(PxStForeground, {60, 50}, {70, 50});
         }},
        {"a clean that finds no hole", true, 0, [] {},
         [&] {
             model().cleanStatuses(PxStAssigned);
             waitUntilIdle();
         }},
        {"a patch that covers no pixel of the picture", true, -1, [] {},
         [&] {
             addRectPatch({200, 200, 20, 20});
         }},
        {"an erase in a patch where nothing is marked", true, -1,
         [&] {
             addRectPatch({60, 0, 20, 10});
         },
         [&] {
             model().clearMaskInActiveRegionSlot();
             waitUntilIdle();
         }},
        {"an erase of Blend everywhere without any", true, 1, [] {},
         [&] {
             run(new PxCmdSelect(&model(), static_cast<WkRegion*>(nullptr), PxStComplex, PxStUnassigned,
                                 false));
         }},
        {"a fill with nothing to fill with", true, 1, [&] { run(new PxCmdUndo(&model())); },
         [&] {
             model().autoFillImageSlot();
             waitUntilIdle();
         }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        refusal.analysed ? openAnalysed() : open();
        paint(PxStForeground, {10, 40}, {30, 40});
        paint(PxStBackground, {5, 60}, {90, 60});
        run(new PxCmdUndo(&model()));
        refusal.prepare();
        const QByteArray before = statusBytes();
        const unsigned undoable = model().numUndo(), redoable = model().numRedo();
        const unsigned mark = queue().numCmdsSubmitted();

        refusal.attempt();
        EXPECT_EQ(statusBytes(), before);
        EXPECT_EQ(queue().numCmdsSubmitted() - mark, queue().voidedSince(mark)) << "changes counted";
        if (refusal.emptySteps >= 0) {
            EXPECT_EQ(model().numUndo(), undoable + unsigned(refusal.emptySteps));
            EXPECT_EQ(model().numRedo(), 0u);
            startAfresh();
            continue;
        }
        EXPECT_EQ(model().numUndo(), undoable);
        EXPECT_EQ(model().numRedo(), redoable);
        run(new PxCmdRedo(&model()));
        EXPECT_NE(statusBytes(), before);
        EXPECT_EQ(model().numRedo(), redoable - 1);
        startAfresh();
    }
}

// Each edit of a patch that changes its masks reaches the image and is work to save, in a rectangle, whose
// masks are the image's own, and in a patch of another shape, which edits a copy.
TEST_F(Editing, WorkThatChangesAPatchReachesTheImageAndCountsAsAChange)
{
    const std::function<void()> patches[] = {[&] {
                                                 addRectPatch({0, 0, 40, 30});
                                             },
                                             [&] {
                                                 addPolyPatch({{0, 0}, {40, 0}, {40, 30}, {0, 30}});
                                             }};
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> attempt;
    } edits[] = {
        {"a stroke", [] {},
         [&] {
             paint(PxStForeground, {10, 10}, {20, 10});
         }},
        {"a stroke by segments", [] {},
         [&] {
             paint(PxStForeground, {10, 10}, {20, 10}, PxSelectLocal);
         }},
        {"an erase",
         [&] {
             paint(PxStForeground, {10, 10}, {20, 10});
         },
         [&] {
             model().clearMaskInActiveRegionSlot();
             waitUntilIdle();
         }},
        {"a fill",
         [&] {
             paint(PxStForeground, {10, 10}, {20, 10});
         },
         [&] {
             model().autoFillWithDeleteSlot();
             waitUntilIdle();
         }},
    };
    for (const auto& addPatch : patches) {
        for (const auto& edit : edits) {
            SCOPED_TRACE(edit.name);
            openAnalysed();
            addPatch();
            edit.prepare();
            const QByteArray before = statusBytes();
            const unsigned mark = queue().numCmdsSubmitted();

            edit.attempt();
            EXPECT_NE(statusBytes(), before);
            EXPECT_GT(queue().numCmdsSubmitted() - mark, queue().voidedSince(mark)) << "no change counted";
            startAfresh();
        }
    }
}

TEST_F(Editing, ACancelledAnalysisRestoresTheOptionsUnlessAnotherFollows)
{
    openAnalysed();
    SegmentationStuff& state = *model().imageSegmentationStuff();
    WkValue<int>& width = state.edos().width_;
    const int original = width.applied();
    const auto apply = [&](int value) {
        width.setCurrent(value);
        state.edos().forEach(&WkValueB::remember);
        state.analyseImage();
    };

    cancelledAtOnce([&] { apply(original + 1); });
    EXPECT_EQ(width.applied(), original);
    EXPECT_TRUE(state.foundEdges().lines.isEmpty());

    cancelledAtOnce([&] {
        apply(original + 2);
        apply(original + 3);
    });
    EXPECT_EQ(width.applied(), original + 3);
    EXPECT_EQ(model().rootSession()->edgeWidth, unsigned(original + 3));
    EXPECT_TRUE(state.isAnalysed());
}

TEST_F(Editing, APanelHearsWhenItsAnalysisHasEnded)
{
    struct Panel : QObject {
        void setEnablednessOfButtons() { busy.append(model().imageSegmentationStuff()->pendingAnalysis()); }
        QList<bool> busy;
    } panel;
    open();
    model().imageSegmentationStuff()->analyseImage(&panel);
    waitUntilIdle();
    EXPECT_EQ(panel.busy, QList({true, false}));
}

TEST_F(Editing, OnlyACompleteCutoutOfTheLatestMasksCountsAsCurrent)
{
    openAnalysed();
    maskDisc();
    const QRectF corner(0, 0, 20, 10);
    run(new PxCmdGenerateMask(&model(), &corner));
    EXPECT_EQ(cutoutAlphaAt(15, 5), 0);
    EXPECT_EQ(cutoutAlphaAt(5, 15), 255);
    EXPECT_FALSE(isCutoutCurrent());

    cutOut();
    EXPECT_TRUE(isCutoutCurrent());
    cancelledAtOnce([] { model().generateMaskSlot(); });
    EXPECT_FALSE(isCutoutCurrent());

    model().generateMaskSlot();
    paint(PxStForeground, {80, 50}, {90, 50});
    EXPECT_FALSE(isCutoutCurrent()) << "the stroke came while the engine was rendering";
}

TEST_F(Editing, ARefusedCutoutSaysSo)
{
    QMainWindow window;
    setMainFrame(&window);
    openAnalysed();
    maskDisc();
    const QRectF outside(500, 500, 10, 10);
    run(new PxCmdGenerateMask(&model(), &outside));
    EXPECT_EQ(window.statusBar()->currentMessage(), "The cut-out could not be created from these masks");
}

TEST_F(Editing, AHairPatchOverKeepAndUnassignedPixelsGivesACutOutAsItsPreviewDoes)
{
    QMainWindow window;
    setMainFrame(&window);
    openAnalysed();
    // Without a Blend band the preview's fill of its rectangle gives it Delete pixels; the whole image has
    // no such fill.
    model().imageBlendingStuff()->options().autoBlueWidthF_ = 0;
    paint(PxStForeground, {44, 32}, {52, 32});
    paint(PxStBackground, {4, 4}, {4, 60});
    RectRegion* hair = addRectPatch({36, 24, 44, 16});
    hair->blendingStuff().options().isChoices_ = true;

    preview(hair);
    EXPECT_EQ(window.statusBar()->currentMessage(), "");
    cutOut();
    EXPECT_EQ(window.statusBar()->currentMessage(), "");
    EXPECT_TRUE(isCutoutCurrent());
    EXPECT_EQ(cutoutAlphaAt(48, 32), 255);
    EXPECT_EQ(cutoutAlphaAt(4, 32), 0);
    EXPECT_TRUE(host().failures.isEmpty());
}

TEST_F(Editing, APreviewedPatchIsRenderedAgainAfterAnEdit)
{
    openAnalysed();
    maskDisc();
    RectRegion* left = addRectPatch({2, 2, 20, 20});
    RectRegion* right = addRectPatch({70, 2, 20, 20});
    left->blendingStuff().options().autoBlueWidthF_ = 0;
    preview(left);
    preview(right); // Renders inside the right patch alone: the left one keeps its preview.
    EXPECT_EQ(cutoutAlphaAt(12, 12), 0);
    EXPECT_EQ(countStatus(PxStMarks), 0);

    left->activate();
    paint(PxStForeground, {8, 12}, {16, 12});
    cutOut();
    EXPECT_GT(cutoutAlphaAt(12, 12), 128);

    // Back to the statuses of the preview, whose pixels are gone.
    run(new PxCmdUndo(&model()));
    cutOut();
    EXPECT_EQ(cutoutAlphaAt(12, 12), 0);
}

TEST_F(Editing, APreviewedPatchIsRenderedAgainWhenAForcedEdgeChanges)
{
    openAnalysed();
    maskDisc();
    RectRegion* patch = addRectPatch({20, 4, 56, 56});
    ForcedEdge* edge = nullptr;
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"drawn",
         [&] {
             edge = addForcedEdge({33, 20}, {33, 44}, 4);
         }},
        {"widened", [&] { edge->setWidth(12); }},
        {"deleted", [&] { model().deleteActiveForcedEdgeSlot(); }},
    };
    for (const auto& [name, change] : changes) {
        preview(patch);
        change();
        cutOut();
        const QImage afterPreview = model().cutoutImage()->copy();
        model().revertImage();
        cutOut();
        EXPECT_TRUE(afterPreview == *model().cutoutImage()) << name;
    }
}

TEST_F(Editing, AStrokeThatStillWaitsForTheEngineIsWorkToLose)
{
    open();
    const QueueBlocker blocker;
    model().imageSegmentationStuff()->analyseImage();
    EXPECT_TRUE(model().isPristine());
    queue().submit(newBrushCommand(PxStForeground, {10, 40}, {70, 40}));
    EXPECT_FALSE(model().isPristine());

    const harness::DialogAnswerer user(QMessageBox::No);
    model().setResolution(2);
    EXPECT_EQ(model().resolution(), 1);
}

TEST_F(Editing, ACutoutIgnoresPatchesWithoutAnAreaAndOutlivesItsObjects)
{
    openAnalysed();
    maskDisc();
    (new RectRegion(ImagePointF(5, 5)))->registerWithModel();
    addPolyPatch({{30, 10}, {60, 10}, {45, 30}});
    addForcedEdge({5, 50}, {20, 55});

    model().generateMaskSlot();
    model().deleteAllArrowTargets();
    waitUntilIdle();
    EXPECT_EQ(cutoutAlphaAt(90, 5), 0);
    // A stroke that misses the picture covers no pixel, and says so no more than these did.
    paint(PxStForeground, {-40, -40}, {-20, -30});
    EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
}

TEST_F(Editing, RevertingWaitsForACutoutUnderWay)
{
    openAnalysed();
    maskDisc();
    QSignalSpy changed(&model(), &WkModel::cutoutChanged);
    {
        const QueueBlocker busy;
        model().generateMaskSlot();
        model().revertImage();
    }
    waitUntilIdle();
    EXPECT_EQ(*model().cutoutImage(), discPicture());
    EXPECT_EQ(changed.size(), 2);
}

// The picture was copied into the cut-out ahead of the clearing of the masks, which a Cancel could still
// withdraw: the masks stayed, and the cut-out was the picture. A revert now takes the cut-out back only
// behind its clearing, and only where that was done: behind a cut-out and another revert, or not at all.
TEST_F(Editing, ARevertTakesTheCutoutBackOnlyWithTheMasks)
{
    openAnalysed();
    maskDisc();
    cutOut();
    const QImage cutout = model().cutoutImage()->copy();
    const int masked = countStatus(PxStAssigned);
    {
        const QueueBlocker busy;
        model().revertMasks(WkModel::RevertScope::Masks);
        queue().cancelCommandsSlot();
    }
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStAssigned), masked);
    EXPECT_EQ(*model().cutoutImage(), cutout);
    EXPECT_EQ(outputContent(), OutputContent::Cutout);

    {
        const QueueBlocker busy;
        model().generateMaskSlot();
        model().revertMasks(WkModel::RevertScope::Masks);
        model().revertMasks(WkModel::RevertScope::MasksAndMarks);
    }
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStAssigned), 0);
    EXPECT_EQ(*model().cutoutImage(), discPicture());
    EXPECT_EQ(outputContent(), OutputContent::Picture);
    EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();

    // Where the engine has gone, it refuses the clearing, and the cut-out stays too.
    maskDisc();
    cutOut();
    auto* fault = new harness::ScriptedCommand("fault");
    fault->result = PxFaulted;
    run(fault);
    ASSERT_TRUE(queue().isLibraryDead());
    model().revertMasks(WkModel::RevertScope::Masks);
    EXPECT_EQ(countStatus(PxStAssigned), masked);
    EXPECT_EQ(*model().cutoutImage(), cutout);
}

/// The bytes of a picture's master, row by row.
QByteArray masterBytes(const OvSourceImage& image)
{
    const PxImage master = image.masterView();
    QByteArray bytes;
    for (int y = 0; y < master.height; ++y)
        bytes.append(static_cast<const char*>(master.data) + std::size_t(y) * master.rowBytes,
                     qsizetype(master.width) * PxBytesPerPixel(master.pixelType));
    return bytes;
}

// The copy of the picture into the cut-out that a change of resolution drops is made on the engine's thread,
// while the window waits for the session at the new resolution: over 100 MP it held the window still.
TEST_F(Editing, AChangeOfResolutionRevertsTheCutoutOnTheEnginesThreadToThePictureItself)
{
    const QTemporaryDir folder;
    const QString deep = folder.filePath("deep.png");
    ASSERT_TRUE(discPicture().convertToFormat(QImage::Format_RGBA64).save(deep));
    const std::pair<const char*, std::function<OvSourceImage*()>> pictures[] = {
        {"8 bits", [] { return new OvSourceImage(NamedImage(discPicture())); }},
        {"16 bits", [&] { return new OvSourceImage(deep); }},
    };
    for (const auto& [name, picture] : pictures) {
        SCOPED_TRACE(name);
        model().closeImage();
        ASSERT_TRUE(model().setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                                     picture(), nullptr));
        waitUntilIdle();
        analyse();
        maskDisc();
        cutOut();
        const QByteArray cutout = masterBytes(*model().outputImage());
        ASSERT_NE(cutout, masterBytes(*model().sourceImage()));
        const QSignalSpy changed(&model(), &WkModel::cutoutChanged);

        const harness::DialogAnswerer user(QMessageBox::Yes);
        {
            // So that the engine's thread has not begun the copy as it is looked at.
            const QueueBlocker busy;
            model().setResolution(2);
            EXPECT_EQ(masterBytes(*model().outputImage()), cutout) << "copied on the window's thread";
            EXPECT_FALSE(host().windowEnabled);
        }
        waitUntilIdle();
        EXPECT_EQ(model().resolution(), 2);
        EXPECT_EQ(masterBytes(*model().outputImage()), masterBytes(*model().sourceImage()));
        EXPECT_EQ(*model().cutoutImage(), model().sourceImage()->image());
        EXPECT_EQ(outputContent(), OutputContent::Picture);
        EXPECT_EQ(changed.size(), 1);
        EXPECT_TRUE(host().windowEnabled);
        model().setResolution(1);
        waitUntilIdle();
    }
    EXPECT_EQ(model().sourceImage()->masterView().pixelType, PxPixelColour16) << "the deep picture not deep";
    EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
}

// A revert with nothing ahead of it copies the picture into the cut-out on the engine's thread too, as a
// change of resolution does; and while either copies, the cut-out on show is the picture that it copies,
// never a cut-out half copied over.
TEST_F(Editing, ARevertCopiesOnTheEnginesThreadAndShowsNoCutoutHalfCopied)
{
    const std::pair<const char*, std::function<void()>> doors[] = {
        {"a revert", [this] { model().revertImage(); }},
        {"a change of resolution", [this] { model().setResolution(model().resolution() == 1 ? 2 : 1); }},
    };
    for (const auto& [name, revert] : doors) {
        SCOPED_TRACE(name);
        openAnalysed();
        maskDisc();
        cutOut();
        const QByteArray cutout = masterBytes(*model().outputImage());
        ASSERT_NE(cutout, masterBytes(*model().sourceImage()));
        const QSignalSpy changed(&model(), &WkModel::cutoutChanged);
        std::optional<bool> showsPictureWhileCopying;
        const QObject watcher;
        QObject::connect(&queue(), &PelluxThread::commandStarted, &watcher, [&](PelluxCommand* command) {
            if (qobject_cast<PxCmdRevertOutput*>(command))
                showsPictureWhileCopying =
                    model().cutoutImage()->constBits() == model().sourceImage()->image().constBits();
        });

        const harness::DialogAnswerer user(QMessageBox::Yes);
        {
            const QueueBlocker busy;
            revert();
            EXPECT_EQ(masterBytes(*model().outputImage()), cutout) << "copied on the window's thread";
        }
        waitUntilIdle();
        EXPECT_EQ(showsPictureWhileCopying, true);
        EXPECT_EQ(masterBytes(*model().outputImage()), masterBytes(*model().sourceImage()));
        EXPECT_EQ(*model().cutoutImage(), model().sourceImage()->image());
        EXPECT_NE(model().cutoutImage()->constBits(), model().sourceImage()->image().constBits());
        EXPECT_EQ(outputContent(), OutputContent::Picture);
        EXPECT_EQ(changed.size(), 1);
    }
    EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
}

// A revert's copy that the system gave no thread ended the engine. Alone, it is left undone now and says so;
// behind the clearing of the masks, which it has to follow, it copies on the window's thread. Either way the
// engine goes on.
TEST_F(Editing, ARevertsCopyThatFindsNoThreadKeepsTheEngineAndTheCutoutInStepWithTheMasks)
{
    struct Door {
        const char* name;
        std::function<void()> revert;
        bool reverted;
        QStringList told;
    };
    std::optional<ScopedThreadRefusal> noThreads;
    const Door doors[] = {
        {"a copy alone",
         [&] {
             noThreads.emplace();
             model().revertImage();
         },
         false,
         {"Out of memory: the system could not start a thread while performing the operation: Reverting..."}},
        {"Revert Mask, its thread refused once the masks are cleared",
         [&] {
             const QObject watcher;
             QObject::connect(&queue(), &PelluxThread::commandFinished, &watcher,
                              [&](PelluxCommand* command) {
                                  if (qobject_cast<PxCmdSelect*>(command))
                                      noThreads.emplace();
                              });
             model().revertMasks(WkModel::RevertScope::Masks);
             waitUntilIdle();
         },
         true,
         {}},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        openAnalysed();
        maskDisc();
        cutOut();
        const QByteArray cutout = masterBytes(*model().outputImage());
        door.revert();
        waitUntilIdle();
        noThreads.reset();
        EXPECT_FALSE(queue().isLibraryDead());
        EXPECT_EQ(host().failures, door.told);
        EXPECT_EQ(countStatus(PxStAssigned) == 0, door.reverted);
        EXPECT_EQ(masterBytes(*model().outputImage()),
                  door.reverted ? masterBytes(*model().sourceImage()) : cutout);
        EXPECT_EQ(*model().cutoutImage() == model().sourceImage()->image(), door.reverted);
        EXPECT_EQ(outputContent(), door.reverted ? OutputContent::Picture : OutputContent::Cutout);
        host().failures.clear();
    }
}

// Where a mask finds no room, it was taken for one that covers no pixel: a stroke or a forced edge did
// nothing and said nothing, a patch was removed "because it does not cover any pixel of the picture", and a
// cut-out left out a patch's blending. Each says now what ran out, leaves the masks as they were and keeps
// the engine. (The cut-out now shares the patch's mask and makes none.)
TEST_F(Editing, AMaskThatFindsNoRoomSaysSoAndLeavesTheMasksAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The room left holds a picture's one-bit masks and what the commands need besides, but not a mask of
    // the whole picture a byte a pixel.
    const QSize size(3000, 2000);
    const rlim_t room = rlim_t(2) << 20;
    constexpr PxPixelStatus Marks = PxStAssigned | PxStForcedEdge;
    int marked = -1;
    const auto capped = [&](rlim_t allowance) {
        marked = countStatus(Marks);
        // As the application keeps them: the toolkit fills a large drawing's spans on them, and would wait
        // for good for one that the cap left no room to start.
        ASSERT_TRUE(keepToolkitThreads());
        harness::capAddressSpace(allowance);
    };
    struct Door {
        const char* name;
        std::function<void()> use;
        std::string said;
    };
    const Door doors[] = {
        {"a stroke",
         [&] {
             open(discPicture(size));
             host().setBrushSize(2 * size.width());
             WkBrushing* stroke = newStroke({0, 1000}, {3000, 1000});
             capped(room);
             run(new PxCmdSelect(&model(), stroke, PxStClasses & ~PxStForeground, PxStForeground,
                                 PxSelectExact, false));
         },
         "Brushing failed because there was not enough memory for it."},
        {"a stroke whose one-bit mask finds no room as it begins",
         [&] {
             open(discPicture(size));
             capped(room / 4);
             paint(PxStForeground, {0, 1000}, {3000, 1000});
         },
         "Brushing failed because there was not enough memory for it."},
        {"a patch",
         [&] {
             open(discPicture(size));
             capped(room);
             addRectPatch({0, 0, 3000, 2000});
         },
         "The patch was removed because there was not enough memory for it."},
        {"a forced edge",
         [&] {
             open(discPicture(size));
             capped(room);
             // Stamped again by the next cut-out or save, which may find the room.
             if (!addForcedEdge({0, 0}, {2999, 1999})->hasStaleStamp())
                 host().failures.append("The edge counts as stamped.");
         },
         "Creating Forced Edge failed because there was not enough memory for it."},
    };
    const harness::OneArenaInFreshChildren oneArena;
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const auto shortOfRoom = [&] {
            const unsigned shortages = memoryShortages();
            door.use();
            const QString told = host().failures.join('|') + host().tip;
            std::fprintf(stderr, "%s\nmasks %s, %d patches, engine %s, shortages counted %u\n",
                         qUtf8Printable(told), countStatus(Marks) == marked ? "as they were" : "changed",
                         int(model().regions().size()), queue().isLibraryDead() ? "lost" : "kept",
                         memoryShortages() - shortages);
            std::_Exit(0);
        };
        const std::string kept = "\nmasks as they were, 0 patches, engine ";
        // The engine's thread for the command may itself find no room under the cap, as it did once with the
        // machine at full load: then the command is refused its thread, says so and keeps the engine. The
        // sanitizer of addresses takes room of its own for each thread that starts, beyond the cap's reach;
        // there the beginning of a patch may also lose the engine, saying so in a box of its own. Each
        // shortage that the user is told of counts once, for the run's account of them at its end.
        const std::string counted = ", shortages counted 1";
        const std::string refusedAThread =
            "QThread::start: Thread creation error[^\n]*\nOut of memory: the system "
            "could not start a thread while performing the operation: [^\n]*" +
            kept + "kept";
#if defined(__SANITIZE_ADDRESS__)
        const std::string answers = "^(" + door.said + kept + "kept|" + refusedAThread +
                                    "|QThread::start: Thread creation error[^\n]*\n" + kept + "lost)" +
                                    counted + "\n$";
#else
        const std::string answers =
            "^(" + door.said + kept + "kept|" + refusedAThread + ")" + counted + "\n$";
#endif
        EXPECT_EXIT(shortOfRoom(), testing::ExitedWithCode(0), answers);
    }
}

/// A digest of the bytes of a picture's master, taken without room of its own.
std::uint64_t masterDigest(const OvSourceImage& image)
{
    const PxImage master = image.masterView();
    std::uint64_t digest = 14695981039346656037ull;
    const int rowLength = master.width * PxBytesPerPixel(master.pixelType);
    for (int y = 0; y < master.height; ++y) {
        const auto* row = static_cast<const unsigned char*>(master.data) + std::size_t(y) * master.rowBytes;
        for (int x = 0; x < rowLength; ++x)
            digest = (digest ^ row[x]) * 1099511628211ull;
    }
    return digest;
}

/// The same for the status map.
std::uint64_t statusDigest()
{
    const QImage& statuses = WkModel::theModel()->statusArray()->statusImage();
    std::uint64_t digest = 14695981039346656037ull;
    for (int y = 0; y < statuses.height(); ++y) {
        const uchar* row = statuses.constScanLine(y);
        for (int x = 0; x < statuses.width(); ++x)
            digest = (digest ^ row[x]) * 1099511628211ull;
    }
    return digest;
}

// An engine command that ran short of memory ended the engine for the rest of the run, though the engine had
// left its session as it was: every later edit was refused. Each now says in words what ran out, leaves the
// masks and the cut-out as they were, and a later stroke and cut-out, with room for them, work.
TEST_F(Editing, AnEngineCommandShortOfMemoryKeepsTheEngineAndLeavesTheDocumentAsItWas)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A room for the commands' own records and for what the window's thread does after them, but not for
    // the engine's work over the picture.
    const QSize size(1500, 1000);
    const rlim_t room = rlim_t(2) << 20;
    const auto capped = [](rlim_t allowance) {
        ASSERT_TRUE(keepToolkitThreads());
        harness::capAddressSpace(allowance);
    };
    struct Door {
        const char* name;
        std::function<void()> before;
        std::function<void()> use;
        std::string said;
    };
    const auto shortage = [](const std::string& operation) {
        return "Out of memory while performing the operation: " + operation;
    };
    WkRegion* hair = nullptr;
    // Keep and Delete by turns, pixel by pixel: the engine's record of their clearing holds a run a pixel.
    const auto checkered = [&] {
        QImage statuses(size, QImage::Format_Indexed8);
        QList<QRgb> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i] = qRgb(i, i, i);
        statuses.setColorTable(grey);
        for (int y = 0; y < size.height(); ++y) {
            uchar* row = statuses.scanLine(y);
            for (int x = 0; x < size.width(); ++x)
                row[x] = (x + y) % 2 ? PxStForeground : PxStBackground;
        }
        run(new PxCmdSetStatus(&model(), statuses));
    };
    const Door doors[] = {
        {"Create Cut-Out", [] {},
         [&] {
             capped(room);
             cutOut();
         },
         shortage("Creating Cut-out...")},
        {"the preview of a hair patch",
         [&] {
             hair = addRectPatch({500, 300, 500, 400});
             hair->blendingStuff().options().isChoices_ = true;
         },
         [&] {
             capped(room);
             preview(hair);
         },
         shortage("Creating Cut-out...")},
        // Its mask a byte a pixel fits in the room, but not the engine's record of what it changes as well.
        {"a wide Keep stroke", [&] { host().setBrushSize(800); },
         [&] {
             capped(room);
             paint(PxStForeground, {100, 500}, {1400, 500});
         },
         shortage("Brushing...")},
        // The stamp's mask finds no room, and the room comes back before the cut-out behind it starts: that
        // rendered without the stamp, as if the edge had none.
        {"Create Cut-Out behind a forced edge whose stamp finds no room", [] {},
         [&] {
             const QObject watcher;
             QObject::connect(&queue(), &PelluxThread::commandFinished, &watcher, [](PelluxCommand* command) {
                 if (command->text() == "Creating Forced Edge...")
                     harness::liftAddressSpaceCap();
             });
             {
                 const QueueBlocker busy;
                 auto* edge = new ForcedEdge({0, 0}, 3);
                 edge->polygon().addVertex({1499, 999});
                 edge->beginEngineWork();
                 model().generateMaskSlot();
                 capped(room / 4);
             }
             waitUntilIdle();
         },
         "Creating Forced Edge failed because there was not enough memory for it.|Creating Cut-out failed "
         "because there was not enough memory for it."},
        // As where the room left is too small for the engine's thread to start.
        {"a stroke that the system gives no thread", [] {},
         [&] {
             const ScopedThreadRefusal noThreads;
             paint(PxStForeground, {100, 500}, {300, 500});
         },
         "Out of memory: the system could not start a thread while performing the operation: Brushing..."},
        {"an undo that the system gives no thread", [] {},
         [&] {
             const ScopedThreadRefusal noThreads;
             run(new PxCmdUndo(&model()));
         },
         "Out of memory: the system could not start a thread while performing the operation: Undoing..."},
        // The picture was copied into the cut-out ahead of the clearing that then found no room: the masks
        // stayed, and the cut-out was the picture.
        {"Revert Mask", checkered,
         [&] {
             capped(room);
             model().revertMasks(WkModel::RevertScope::Masks);
             waitUntilIdle();
         },
         shortage("Making Selection...")},
        {"Revert All", checkered,
         [&] {
             capped(room);
             model().revertMasks(WkModel::RevertScope::MasksAndMarks);
             waitUntilIdle();
         },
         shortage("Making Selection...")},
        // The copy, refused its thread, ended the engine.
        {"Revert Mask that the system gives no thread", [] {},
         [&] {
             const ScopedThreadRefusal noThreads;
             model().revertMasks(WkModel::RevertScope::Masks);
             waitUntilIdle();
         },
         "Out of memory: the system could not start a thread while performing the operation: Making "
         "Selection..."},
    };
    const harness::OneArenaInFreshChildren oneArena;
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const auto shortOfRoom = [&] {
            openAnalysed(discPicture(size));
            maskDisc();
            cutOut();
            door.before();
            const std::uint64_t masks = statusDigest();
            const std::uint64_t cutout = masterDigest(*model().outputImage());
            const OutputContent content = outputContent();
            const uchar* shown = model().cutoutImage()->constBits();
            door.use();
            harness::liftAddressSpaceCap();
            const QString told = QString::asprintf("told: %s\nmasks %s, cut-out %s, engine %s\n",
                                                   qUtf8Printable(host().failures.join('|') + host().tip),
                                                   statusDigest() == masks ? "as they were" : "changed",
                                                   masterDigest(*model().outputImage()) == cutout &&
                                                           outputContent() == content &&
                                                           model().cutoutImage()->constBits() == shown
                                                       ? "as it was"
                                                       : "changed",
                                                   queue().isLibraryDead() ? "lost" : "kept");
            host().failures.clear();
            host().setBrushSize(10);
            const std::uint64_t left = statusDigest();
            paint(PxStBackground, {750, 500}, {760, 500});
            cutOut();
            // After all, as a render may write notes of its own.
            std::fprintf(stderr, "%sthen: %s, %s, %s\n", qUtf8Printable(told),
                         statusDigest() != left ? "painted" : "not painted",
                         outputContent() == OutputContent::Cutout && isCutoutCurrent() &&
                                 masterDigest(*model().outputImage()) != cutout
                             ? "cut out"
                             : "not cut out",
                         host().failures.isEmpty() ? "nothing told"
                                                   : qUtf8Printable(host().failures.join('|')));
            std::_Exit(0);
        };
        std::string said;
        for (const char c : door.said)
            said += std::string(std::strchr("|.()[]*+?^$\\", c) ? "\\" : "") + c;
        const std::string kept =
            "\nmasks as they were, cut-out as it was, engine kept\nthen: painted, cut out, nothing told\n$";
        // Under the sanitizer of addresses, as above, the engine's thread may find no room of its own, or the
        // sanitizer none for the signal stack or the record of a thread that starts, for which it ends the
        // run itself.
#if defined(__SANITIZE_ADDRESS__)
        const std::string refused =
            "|QThread::start: Thread creation error[^\n]*\n(.*\n)*told: Out of memory: "
            "the system could not start a thread while performing the operation: [^\n]*";
        const std::string sanitizerEnded =
            "|AddressSanitizer failed to allocate [^\n]* of (SetAlternateSignalStack|Create)";
        const auto ended = [](int status) {
            return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
        };
#else
        const std::string refused;
        const std::string sanitizerEnded;
        const auto ended = testing::ExitedWithCode(0);
#endif
        EXPECT_EXIT(shortOfRoom(), ended, "((^|\n)told: " + said + refused + ")" + kept + sanitizerEnded);
    }
}

} // namespace
