/*
 * Draws patches and forced edges, drags them with the select tool and renders previews, all by
 * simulated gestures on the model that the tools share. An object is in the model from the start
 * of its drawing, so the tests look at it half drawn, interrupt it and check that nothing of it
 * stays. Reshaping takes two steps: the shape moves with the pointer, and the engine learns of it
 * once the drag ends or something needs the result. Many tests therefore compare the shape, the
 * mask and the commands run, and wait until the queue is idle before they read pixels.
 */
#include "app/tools/ToolFixture.h"

#include "files/FileHandler.h"
#include "files/ProjectFile.h"
#include "support/ThreadStart.h"
#include "tools/FeatherWidthRow.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

namespace {

class PatchTools : public ToolFixture {
protected:
    // These three accessors rely on the order of `patchTools`: rectangle, polygon, brush.
    WkTool* rectangleTool() { return tools->patchTools[0]; }
    WkTool* polygonTool() { return tools->patchTools[1]; }
    WkTool* patchBrush() { return tools->patchTools[2]; }

    /// Each patch tool, with a gesture that draws a patch holding (20, 20).
    using Gesture = std::pair<WkTool*, std::function<void()>>;
    std::vector<Gesture> patchGestures()
    {
        // The gestures capture the fixture, so the list must not outlive the test.
        return {
            {rectangleTool(),
             [this] {
                 drag({10, 10}, {40, 40});
             }},
            {polygonTool(),
             [this] {
                 // The double click sets the third corner and closes the polygon. (20, 20) lies
                 // within, since the slanted side runs where x + y = 70 and 20 + 20 is less.
                 click({10, 10}), click({60, 10}), doubleClick({10, 60});
             }},
            {patchBrush(),
             [this] {
                 drag({15, 15}, {30, 30});
             }},
        };
    }

    static QPolygonF verticesOfLastPatch()
    {
        // The last region must be a polygon, as the cast is not checked. While it is being drawn,
        // the vertices include the one that follows the pointer.
        return qobject_cast<PolyRegion*>(model().regions().last())->polygon().vertices();
    }
};

class SelectingTool : public ToolFixture {
protected:
    SelectingTool()
    {
        // Done in the constructor, so that a test body begins with an open image and the select
        // tool in hand.
        open();
        choose(tools->select);
    }

    /// Draws the object once, as the canvas would have, which gives it a pick distance of 2.5.
    template <typename Target>
    static Target* shown(Target* target)
    {
        // Drawing matters here for its effect on the target, not for the picture, so one pixel is
        // enough.
        QImage canvas(1, 1, QImage::Format_RGB32);
        QPainter painter(&canvas);
        target->shape()->draw(painter, {}, Shape::Face::Plain, Shape::UseColour::Painter, 5);
        return target;
    }

    static FeatherWidthRow* widthRowOf(const WkTool* tool) { return option<FeatherWidthRow>(tool, {}); }
    // The forced edge is a bit that can stand beside the class of a pixel, hence the mask instead
    // of a comparison.
    static bool isStamped(QPointF point) { return model().statusAt(point) & PxStForcedEdge; }
};

using PreviewTool = ToolFixture;

} // namespace

TEST_F(PatchTools, EachLeavesAnActivePatchAndTheSelectTool)
{
    open();
    const std::vector<Gesture> gestures = patchGestures();
    int expected = 0;
    for (const auto& [tool, draw] : gestures) {
        // Chosen anew each time, because a finished patch hands over to the select tool.
        choose(tool);
        draw();
        waitUntilIdle();
        EXPECT_EQ(patchesCreated, ++expected);
        ASSERT_EQ(model().regions().size(), expected);
        EXPECT_TRUE(model().regions().last()->isActive());
        EXPECT_TRUE(model().regions().last()->shape()->contains({20, 20}));
        EXPECT_NE(model().regions().last()->segmentationStuff().sessionHandle(), nullptr);
        EXPECT_EQ(WkTool::currentTool(), tools->select);
    }
    // The patch brush paints a stroke to make its patch, and that stroke must not stay behind as a
    // brushing.
    EXPECT_TRUE(model().brushings().isEmpty());
}

// A patch whose sub-session the system gave no thread ended the engine for the rest of the run, though the
// engine had not seen the patch. The patch now goes as it came, the user is told, nothing is left to save,
// and the same patch drawn once there are threads is made.
TEST_F(PatchTools, APatchDrawnWithoutAThreadGoesAsItCameAndTheEngineGoesOn)
{
    open();
    const std::vector<Gesture> gestures = patchGestures();
    for (const auto& [tool, draw] : gestures) {
        SCOPED_TRACE(tool->displayName().toStdString());
        window.failures.clear();
        const qsizetype before = model().regions().size();
        // Counts the commands submitted so far, including those of the tools tried before, for the
        // check of what is left to save.
        const unsigned mark = queue().numCmdsSubmitted();
        QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
        {
            const ScopedThreadRefusal noThreads;
            choose(tool);
            draw();
            // The wait belongs inside the scope of the refusal: the queue works after the gesture
            // returns, and would otherwise find threads again.
            ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000));
        }
        EXPECT_TRUE(dead.isEmpty());
        EXPECT_EQ(model().regions().size(), before);
        EXPECT_EQ(window.failures.join('|').toStdString(),
                  ("Out of memory: the system could not start a thread while performing the operation: " +
                   tool->displayName())
                      .toStdString());
        // Voided commands cancel out. With a mark of 7 and 2 commands submitted and voided since,
        // 9 - 2 is 7 again.
        EXPECT_EQ(queue().numCmdsSubmitted() - queue().voidedSince(mark), mark) << "nothing new to save";

        choose(tool);
        draw();
        waitUntilIdle();
        ASSERT_EQ(model().regions().size(), before + 1);
        EXPECT_NE(model().regions().last()->segmentationStuff().sessionHandle(), nullptr);
    }
}

TEST_F(PatchTools, NothingIsMadeWithoutAnImageOrWithoutAnArea)
{
    // No image is open yet, so even gestures that would make a patch must do nothing.
    for (WkTool* tool : tools->patchTools) {
        choose(tool);
        drag({10, 10}, {40, 40});
        doubleClick({20, 50});
    }
    open();
    choose(rectangleTool());
    click({10, 10});
    // A drag 0.2 pixels wide counts as one without an area.
    drag({10, 10}, {10.2, 40});
    choose(polygonTool());
    click({10, 10});
    // Closes the polygon with just two corners, which enclose nothing.
    doubleClick({40, 40});
    choose(patchBrush());
    click({-30, -30});

    EXPECT_TRUE(model().regions().isEmpty());
    EXPECT_EQ(patchesCreated, 0);
}

TEST_F(PatchTools, EscapeTakesBackOneCornerAtATime)
{
    open();
    choose(polygonTool());
    for (const QPointF corner : {QPointF(10, 10), QPointF(50, 10), QPointF(50, 50)})
        click(corner);
    // The vertex under the pointer now stands after the three clicked corners, and it survives an
    // Escape.
    moveTo({20, 40});
    EXPECT_EQ(polygonTool()->faceFor(model().regions().last()), Shape::Face::Building);

    // Takes back (50, 50). The next Escape takes (50, 10), and the third takes the last corner and
    // with it the whole patch, but not the tool.
    escape();
    EXPECT_EQ(verticesOfLastPatch(), QPolygonF({{10, 10}, {50, 10}, {20, 40}}));
    escape();
    escape();
    EXPECT_TRUE(model().regions().isEmpty());
    EXPECT_EQ(WkTool::currentTool(), polygonTool());
}

TEST_F(PatchTools, AHalfDrawnObjectGoesWithTheToolOrTheImage)
{
    // An interruption may come from the user, another tool, a new image or the model itself. The
    // resolution switches between 1 and 2 so that it really changes on each pass.
    const std::function<void()> interruptions[] = {
        [] { escape(); }, [&] { choose(tools->clean); }, [&] { open(); },
        [] { model().setResolution(model().resolution() == 1 ? 2 : 1); },
        [] { model().deleteAllArrowTargets(); }};
    for (WkTool* tool : {rectangleTool(), polygonTool(), tools->forcedEdge}) {
        for (const auto& interrupt : interruptions) {
            open();
            choose(tool);
            // The button stays down, so the object exists in the model but is not finished.
            startDrag({10, 10}, {40, 40});
            EXPECT_EQ(model().arrowTargets().size(), 1);
            interrupt();
            waitUntilIdle();
            // The rest of the gesture arrives after its object has gone, and must neither touch
            // that object nor begin another.
            moveTo({50, 50});
            release({50, 50});
            waitUntilIdle();
            EXPECT_TRUE(model().arrowTargets().isEmpty());
            EXPECT_EQ(countStatus(PxStForcedEdge), 0);
        }
    }
    EXPECT_EQ(patchesCreated, 0);
}

TEST_F(PatchTools, AMaskTakenWhileDrawingIsNotKept)
{
    open();
    choose(rectangleTool());
    startDrag({10, 10}, {20, 20});
    // Asking for the mask makes one for the patch as it stands, 10 by 10. Were it kept, the
    // finished patch would not count 40 x 20 = 800 pixels.
    ASSERT_NE(model().regions().last()->maskImage(), nullptr);
    release({50, 30});
    waitUntilIdle();
    EXPECT_EQ(model().activeRegion()->shape()->pixelSum(), 40 * 20);
}

TEST_F(PatchTools, AProtectedPatchResistsStrokes)
{
    open();
    choose(rectangleTool());
    drag({30, 10}, {60, 50});
    // Acts on the patch just drawn, which is the active one.
    model().protectAction()->trigger();
    choose(tools->keepBrushes[PxSelectExact]);
    // Begins outside the patch, since a stroke begun within it would stay there and could not show
    // the paint at (20, 30).
    drag({10, 30}, {80, 30});
    waitUntilIdle();
    EXPECT_EQ(model().statusAt({20, 30}), PxStForeground);
    EXPECT_EQ(model().statusAt({45, 30}), PxStUnassigned | PxStProtected);
}

TEST_F(SelectingTool, PicksOutlinesFirstThenTheActiveObjectThenTheTopmost)
{
    RectRegion* lower = shown(addRectPatch({10, 10, 40, 40}));
    RectRegion* upper = shown(addRectPatch({20, 20, 60, 20}));
    ForcedEdge* edge = shown(addForcedEdge({40, 0}, {40, 60}));

    // Inside both patches and far from any outline, so the topmost wins.
    EXPECT_EQ(ArrowTool::pick({30, 30}).target, upper);
    // On the right side of the lower patch, at x = 10 + 40, and merely inside the upper one: an
    // outline beats an area.
    EXPECT_EQ(ArrowTool::pick({50, 30}).target, lower);
    EXPECT_EQ(ArrowTool::pick({40, 20}).target, edge);
    // Only the lower patch lies here, so the click makes it active. It then wins at (30, 30), but
    // not at (30, 20), where the outline of the upper patch still comes first.
    click({15, 15});
    EXPECT_EQ(ArrowTool::pick({30, 30}).target, lower);
    EXPECT_EQ(ArrowTool::pick({30, 20}).target, upper);

    moveTo({70, 30});
    EXPECT_EQ(tools->select->cursor().shape(), Qt::PointingHandCursor);
    // Nothing lies at this point, and activating there clears the active object.
    tools->select->activateArrowTargetAtSlot({90, 60});
    EXPECT_EQ(model().activeArrowTarget(), nullptr);
}

TEST_F(SelectingTool, HoweverADragEndsTheEngineGetsTheNewOutline)
{
    RectRegion* patch = shown(addRectPatch({10, 10, 20, 20}));
    // The first ending releases at (0, 0), yet the patch is expected where the last move took it:
    // the release itself does not move it.
    const std::function<void()> endings[] = {[&] { release({}); }, [] { escape(); },
                                             [&] { choose(tools->hand); },
                                             [] { ArrowTool::commitPendingEdits(); }};
    for (const auto& end : endings) {
        // Needed on each pass, as one of the endings changes the tool.
        choose(tools->select);
        const QRectF before = patch->shape()->boundingRect();
        startDrag(before.center(), before.center() + QPointF(10, 0));
        end();
        // A move after the end must no longer carry the patch along.
        moveTo({0, 0});
        waitUntilIdle();
        EXPECT_EQ(patch->shape()->boundingRect(), before.translated(10, 0));
        // The mask begins one pixel to the left of the patch: a patch moved from 10 to 20 has its
        // mask at 19.
        EXPECT_EQ(patch->maskImage()->offset().x(), before.left() + 10 - 1);
        // Brings the button up after the endings that left it down, so that the next drag starts
        // afresh.
        release({0, 0});
    }
    // One reshape for each of the four endings, so the late release did not add a second.
    EXPECT_EQ(patch->reshapeCount(), 4);
}

// The canvas shows a dragged patch where the pointer has taken it. Whatever renders, fills or stores the
// document meanwhile ends the drag first, as a preview does, and so gets the patch from there.
TEST_F(SelectingTool, WhatIsMadeDuringADragHasThePatchWhereItIsShown)
{
    FileHandler files;
    const QTemporaryDir folder;
    const QString project = folder.filePath("dragged.ovpj");
    const auto savedPatches = [&] {
        EXPECT_TRUE(files.writeProjectFile(project));
        QFile file(project);
        // The header has to be read first, as the document follows it in the file.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && ProjectFile::readHeader(file));
        return ProjectFile::readDocument(file).value_or(QVariant()).toMap().value("arrowTargetList");
    };
    const std::pair<const char*, std::function<QVariant()>> doors[] = {
        {"Create Cut-Out",
         [&] {
             model().generateMaskSlot();
             waitUntilIdle();
             // A deep copy, so that the cut-out made after the release cannot change the one kept
             // for comparison.
             return QVariant(model().cutoutImage()->copy());
         }},
        {"Auto-Fill Patch",
         [&] {
             model().autoFillWithKeepSlot();
             waitUntilIdle();
             return QVariant(statusBytes());
         }},
        {"Save Project", savedPatches},
    };
    for (const auto& [name, use] : doors) {
        open();
        analyse();
        paint(PxStBackground, {4, 4}, {90, 4});
        paint(PxStForeground, {46, 32}, {50, 32});
        RectRegion* patch = shown(addRectPatch({26, 12, 20, 20}));
        patch->blendingStuff().options().blendRatioF_ = 1;
        // A finished drag analyses the patch with the values that its panel shows.
        SegmentationStuff& own = patch->segmentationStuff();
        own.setChecked(true);
        own.analyseImage();
        // Set after the analysis, so the engine has not yet seen this value for the patch. A use
        // that did not end the drag fully would leave it out and differ from the later result.
        own.edos().sensitivity_.setCurrent(90);
        choose(tools->select);
        // Moves the patch by (20, 18), from (26, 12) to (46, 30), over the foreground painted
        // above. The button stays down.
        startDrag({36, 22}, {56, 40});
        waitUntilIdle();

        const QVariant duringTheDrag = use();
        release({56, 40});
        waitUntilIdle();
        // The same use runs again once the drag is over. Equal results show that the first had the
        // patch in its new place.
        EXPECT_TRUE(use() == duringTheDrag) << name;
    }
}

TEST_F(SelectingTool, SurvivesLosingWhatItDrags)
{
    shown(addRectPatch({10, 10, 20, 20}));
    // Leaves the patch wholly outside the image, which removes it.
    drag({20, 20}, {500, 500});
    waitUntilIdle();
    EXPECT_TRUE(model().regions().isEmpty());

    shown(addForcedEdge({40, 0}, {40, 60}));
    startDrag({40, 30}, {50, 30});
    // The edge is deleted under the pointer. The move and release that follow must not reach it or
    // stamp it again.
    model().deleteActiveForcedEdgeSlot();
    moveTo({60, 30});
    release({60, 30});
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStForcedEdge), 0);
}

TEST_F(SelectingTool, ADoubleClickZoomsToTheObjectWithAMargin)
{
    const QSignalSpy zoomed(tools->select, &ArrowTool::zoomToRectSignal);
    addRectPatch({10, 20, 50, 40});
    // Hits no object and so must not zoom, which leaves one signal from the two double clicks.
    doubleClick({90, 5});
    doubleClick({30, 30});
    ASSERT_EQ(zoomed.size(), 1);
    // The margin is a twentieth of the size on each side: 50 / 20 = 2.5 and 40 / 20 = 2, so 10
    // becomes 7.5 and the width 50 + 5 = 55.
    EXPECT_EQ(zoomed[0][0].toRectF(), QRectF(7.5, 18, 55, 44));
}

TEST_F(SelectingTool, AReshapedForcedEdgeIsStampedAgainOnceBeforeItIsUsed)
{
    choose(tools->forcedEdge);
    // Both points of this edge coincide, so no edge comes of it.
    doubleClick({5, 5});
    EXPECT_TRUE(model().forcedEdges().isEmpty());
    click({20.5, 5});
    doubleClick({20.5, 60});
    waitUntilIdle();
    ASSERT_NE(model().activeForcedEdge(), nullptr);
    shown(model().activeForcedEdge());

    const std::function<void()> uses[] = {[] { ArrowTool::commitPendingEdits(); },
                                          [&] { choose(tools->clean); }};
    QPointF at(20.5, 30);
    for (const auto& use : uses) {
        choose(tools->select);
        const QPointF to = at + QPointF(20, 0);
        drag(at, to);
        commandsRun();
        // The drag has moved the shape alone, and the stamp still lies in the old place.
        EXPECT_TRUE(isStamped(at));
        use();
        // The second use finds the stamp up to date and must add no command to the list checked
        // next.
        use();
        EXPECT_EQ(commandsRun(), QStringList({"Making Selection...", "Creating Forced Edge..."}));
        EXPECT_FALSE(isStamped(at));
        EXPECT_TRUE(isStamped(to));
        // The next pass picks the edge up where this one left it: x goes from 20.5 to 40.5 and
        // then to 60.5.
        at = to;
    }
}

TEST_F(SelectingTool, EditsOneEdgesFeatherWidthWithoutChangingThatOfNewEdges)
{
    widthRowOf(tools->forcedEdge)->setFeatherWidth(7);
    choose(tools->forcedEdge);
    click({20, 5});
    doubleClick({20, 60});
    const ForcedEdge* edge = model().activeForcedEdge();

    choose(tools->select);
    FeatherWidthRow* row = widthRowOf(tools->select);
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(row->featherWidth(), 7);
    // Goes to the selected edge alone. The tool for new edges must still offer 7 after the
    // restart, not 12.
    row->setFeatherWidth(12);
    EXPECT_EQ(edge->width(), 12);
    // A click on nothing deselects the edge, and the row has no width left to show.
    click({80, 30});
    EXPECT_TRUE(row->isHidden());

    restart();
    EXPECT_EQ(widthRowOf(tools->forcedEdge)->featherWidth(), 7);
}

TEST_F(PreviewTool, ADragRendersItsRectangleAndNothingElse)
{
    openAnalysed(harness::discPicture({192, 128}), 2);
    maskDisc();
    choose(tools->preview);
    commandsRun();

    drag({10, 20}, {30, 60});
    // A click without a drag spans no rectangle, so one cut-out is expected for both gestures.
    click({80, 80});
    EXPECT_EQ(commandsRun(), QStringList{"Creating Cut-out..."});
    // The image is worked on at half its size, so (10, 20) to (30, 60) becomes a rectangle at (5,
    // 10) of 10 by 20.
    EXPECT_EQ(rectToWorkingResolution(model().testRenderRect()->boundingRect()), QRectF(5, 10, 10, 20));
    EXPECT_EQ(cutoutAlphaAt(10, 20), 0);
    // The last column and row rendered are 29 and 59. Pixels at 30 or 60 lie outside and keep an
    // alpha of 255.
    EXPECT_EQ(cutoutAlphaAt(29, 59), 0);
    for (const QPoint beside : {QPoint(9, 40), QPoint(30, 40), QPoint(20, 19), QPoint(20, 60)})
        EXPECT_EQ(cutoutAlphaAt(beside.x(), beside.y()), 255);

    choose(tools->hand);
    EXPECT_EQ(model().testRenderRect(), nullptr);
}

// As Create Cut-Out does, a preview stamps again an edge that was reshaped, or whose stamp found no room (for
// its mask, in the engine or for a thread), rather than be refused for the stamp that it lacks.
TEST_F(PreviewTool, APatchIsPreviewedWithItsForcedEdgesUpToDate)
{
    // Each entry names a member function that leaves a finished edge in need of a new stamp, by a
    // different way.
    const std::pair<const char*, void (ForcedEdge::*)()> edges[] = {
        {"reshaped", &ForcedEdge::reshaped},
        {"whose stamp found no room", &ForcedEdge::stampFoundNoRoom},
    };
    for (const auto& [name, leftUnstamped] : edges) {
        SCOPED_TRACE(name);
        openAnalysed();
        maskDisc();
        (addForcedEdge({80, 5}, {80, 60})->*leftUnstamped)();
        addRectPatch({4, 4, 20, 20});
        const QSignalSpy announced(&model(), &WkModel::patchPreviewAvailable);
        // Drops the commands of the setup, among them the first stamp of the edge, so that the
        // list below begins with the preview.
        commandsRun();

        model().previewCutoutAction()->trigger();
        // The order counts: the edge is stamped before the cut-out is made, so the preview already
        // includes it.
        EXPECT_EQ(commandsRun(),
                  QStringList({"Making Selection...", "Creating Forced Edge...", "Creating Cut-out..."}));
        EXPECT_EQ(announced.size(), 1);
        EXPECT_EQ(model().testRenderRect()->boundingRect(), QRectF(4, 4, 20, 20));
        EXPECT_EQ(cutoutAlphaAt(10, 10), 0) << "the preview refused";
    }
}
