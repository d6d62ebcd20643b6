/*
 * Drives the brushes and the clean tool with simulated strokes, clicks and key actions, then
 * checks the status of single pixels, the commands run and the option widgets. Brush size and both
 * strengths are set through static functions, so a value holds for the steps after it. Engine work
 * finishes later than the gesture that asks for it, so tests wait until idle before they read the
 * mask. A call of `commandsRun()` whose result is dropped clears what the setup ran, so that the
 * next call lists just the gesture under test.
 */
#include "app/tools/ToolFixture.h"

#include "support/MainFrame.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>

namespace {

class Brushes : public ToolFixture {
protected:
    WkTool* keepExact() { return tools->keepBrushes[PxSelectExact]; }
    // The lookup goes through the exact keep brush even for the key of another brush, such as
    // "KeepLocalBrush/Delete".
    QCheckBox* protectBox(const QString& key) { return option<QCheckBox>(keepExact(), "ToolOptions/" + key); }

    void pressKey(Qt::Key key)
    {
        // Triggers the action itself instead of sending a key event, so no widget needs the focus.
        for (QAction* action : keyHolder.actions()) {
            if (action->shortcut() == QKeySequence(key))
                action->trigger();
        }
    }
};

} // namespace

TEST_F(Brushes, TheBracketKeysStepTheSize)
{
    // The step grows with the size: 1 at 10, 2 at 20, 4 at 100 and 13 down from 400. At the ends,
    // 1 and 400, the size stays where it is.
    const struct {
        int size, larger, smaller;
    } cases[] = {{1, 2, 1}, {2, 3, 1}, {10, 11, 9}, {20, 22, 18}, {100, 104, 96}, {400, 400, 387}};
    for (const auto& c : cases) {
        BrushingTool::setBrushSize(c.size);
        pressKey(Qt::Key_BracketRight);
        EXPECT_EQ(BrushingTool::brushSize(), c.larger);
        // Set again, because the first key has already changed the size.
        BrushingTool::setBrushSize(c.size);
        pressKey(Qt::Key_BracketLeft);
        EXPECT_EQ(BrushingTool::brushSize(), c.smaller);
    }
}

TEST_F(Brushes, TheSliderAndTheSizeFollowEachOtherWithoutCorrectingEachOther)
{
    auto* slider = option<QSlider>(keepExact(), "BrushSizeSlider");
    // The pairs follow position squared over 25: 15 gives 225 / 25 = 9. Position 0 gives 1, as no
    // brush has size 0.
    for (const auto& [position, size] : {std::pair{10, 4}, {15, 9}, {50, 100}, {100, 400}, {0, 1}}) {
        slider->setValue(position);
        EXPECT_EQ(std::pair(slider->value(), BrushingTool::brushSize()), std::pair(position, size));
    }
    // The way back is not an exact inverse. Size 10 puts the slider at 15, which stands for 9
    // above, so a slider that wrote its value back would turn 10 into 9.
    for (const auto& [position, size] : {std::pair{15, 10}, {49, 100}, {100, 400}}) {
        BrushingTool::setBrushSize(size);
        EXPECT_EQ(std::pair(slider->value(), BrushingTool::brushSize()), std::pair(position, size));
    }
}

TEST_F(Brushes, ATypedSizeRedrawsTheOutline)
{
    const QSignalSpy redraws(WkModel::theModel(), &WkModel::cursorChanged);
    option<QSpinBox>(keepExact(), "ToolOptions/Common/Size")->setValue(33);
    EXPECT_EQ(redraws.size(), 1);
}

TEST_F(Brushes, SizeAndProtectionSurviveARestartButStrengthDoesNot)
{
    BrushingTool::setBrushSize(37);
    protectBox("KeepExactBrush/Delete")->setChecked(true);
    option<QSpinBox>(keepExact(), "ToolOptions/Common/Strength")->setValue(5);
    // 24 lies above the range and is brought down to 20.
    CleanTool::setStrength(24);
    EXPECT_EQ(BrushingTool::brushStrength(), 5);
    EXPECT_EQ(CleanTool::strength(), 20);

    restart();
    EXPECT_EQ(BrushingTool::brushSize(), 37);
    EXPECT_TRUE(protectBox("KeepExactBrush/Delete")->isChecked());
    EXPECT_FALSE(protectBox("KeepLocalBrush/Delete")->isChecked());
    EXPECT_EQ(BrushingTool::brushStrength(), 0);
    EXPECT_EQ(CleanTool::strength(), 3);
}

TEST_F(Brushes, EachWritesItsStatusAsFarAsItsModeReaches)
{
    QImage stripes(96, 64, QImage::Format_ARGB32);
    stripes.fill(Qt::blue);
    // The temporary painter ends with this statement, so the picture is complete before it is
    // opened. Blue now fills columns 0 to 31 and 64 to 95, two areas of one colour that do not
    // touch.
    QPainter(&stripes).fillRect(32, 0, 32, 64, Qt::yellow);
    openAnalysed(stripes);

    const std::pair<ToolCatalogue::Brushes, PxPixelStatus> families[] = {
        {tools->keepBrushes, PxStForeground},
        {tools->blendBrushes, PxStComplex},
        {tools->deleteBrushes, PxStBackground},
        {tools->eraseBrushes, PxStUnassigned}};
    for (const auto& [brushes, status] : families) {
        // The modes must run from the narrowest to the widest. After a global stroke both blue
        // stripes hold the status, and an exact stroke could no longer be seen to stop short.
        for (const PxSelectMode mode : {PxSelectExact, PxSelectLocal, PxSelectGlobal}) {
            SCOPED_TRACE(brushes[mode]->name().toStdString());
            choose(brushes[mode]);
            drag({10, 10}, {14, 14});
            waitUntilIdle();
            EXPECT_EQ(model().statusAt({12, 12}), status);
            // (16, 50) lies off the stroke but in its stripe, and (80, 50) in the other blue
            // stripe.
            EXPECT_EQ(model().statusAt({16, 50}) == status, mode != PxSelectExact);
            EXPECT_EQ(model().statusAt({80, 50}) == status, mode == PxSelectGlobal);
            EXPECT_EQ(option<QSpinBox>(keepExact(), "ToolOptions/Common/Strength")->isEnabled(),
                      mode != PxSelectExact);
        }
    }
    EXPECT_TRUE(model().brushings().isEmpty());
}

TEST_F(Brushes, AProtectedMaskIsPaintedAround)
{
    open();
    paint(PxStComplex, {20, 0}, {20, 64});
    protectBox("KeepExactBrush/Blend")->setChecked(true);
    choose(keepExact());
    // Crosses the protected line at x = 20. The check at x = 40 shows that the stroke went on
    // beyond it.
    drag({5, 30}, {60, 30});
    waitUntilIdle();
    EXPECT_EQ(model().statusAt({20, 30}), PxStComplex);
    EXPECT_EQ(model().statusAt({40, 30}), PxStForeground);
}

TEST_F(Brushes, ShiftPaintsOneStraightSegment)
{
    open();
    choose(keepExact());
    press({10, 10});
    // Shift comes down after the press, so a stroke already begun must turn straight. The detour
    // to (40, 50) leaves no paint, and only the line from (10, 10) to (80, 10) does.
    modifiers = Qt::ShiftModifier;
    moveTo({40, 50});
    release({80, 10});
    waitUntilIdle();
    EXPECT_EQ(model().statusAt({45, 10}), PxStForeground);
    EXPECT_EQ(model().statusAt({40, 50}), PxStUnassigned);
}

TEST_F(Brushes, AStrokeStaysInTheActivePatchOnlyIfItBeginsThere)
{
    open();
    // Covers x from 10 to 40, so of the two strokes the first starts inside it and the second
    // outside.
    RectRegion* patch = addRectPatch({10, 10, 30, 40});
    choose(keepExact());
    drag({20, 20}, {80, 20});
    drag({80, 40}, {20, 40});
    waitUntilIdle();
    EXPECT_EQ(model().statusAt({30, 20}), PxStForeground);
    EXPECT_EQ(model().statusAt({60, 20}), PxStUnassigned);
    EXPECT_EQ(model().statusAt({60, 40}), PxStForeground);
    EXPECT_EQ(model().activeRegion(), patch);

    press({80, 40});
    // The patch goes while a stroke is under way, and the release must not bring it back as the
    // active one.
    model().removeRegion(patch);
    release({80, 40});
    EXPECT_EQ(model().activeRegion(), nullptr);
}

TEST_F(Brushes, AnAbandonedStrokeLeavesNoTraceAndNoPenPressure)
{
    const std::function<void()> interruptions[] = {[] { escape(); }, [&] { choose(tools->clean); },
                                                   [&] { open(); }};
    for (const auto& interrupt : interruptions) {
        open();
        choose(keepExact());
        // This pressure takes the size from 6 to 3 while the stroke lasts, and an interruption has
        // to give the 6 back.
        BrushingTool::setTabletPressure(0.4);
        startDrag({10, 10}, {40, 40});
        EXPECT_EQ(BrushingTool::brushSize(), 3);

        interrupt();
        EXPECT_EQ(BrushingTool::brushSize(), 6);
        EXPECT_TRUE(model().brushings().isEmpty());
        // The button comes up after the stroke was given up, which must not run it after all.
        release({40, 40});
        EXPECT_FALSE(commandsRun().contains("Brushing..."));
    }
}

TEST_F(Brushes, OtherButtonsAndStrokesBesideTheImageDoNothing)
{
    open();
    commandsRun();
    choose(keepExact());
    drag({-40, 10}, {-20, 50});
    button = Qt::RightButton;
    drag({10, 10}, {40, 40});
    EXPECT_EQ(commandsRun(), QStringList());
}

TEST_F(Brushes, AStrokeOnlyOnTransparentPixelsSaysSoAndChangesNothing)
{
    QImage picture = harness::discPicture();
    QPainter clearing(&picture);
    // With the default mode, painting a transparent colour would leave the pixels as they were.
    clearing.setCompositionMode(QPainter::CompositionMode_Source);
    clearing.fillRect(0, 0, 30, 64, Qt::transparent);
    clearing.end();
    open(picture);
    QMainWindow frame;
    setMainFrame(&frame);
    commandsRun();
    choose(keepExact());
    BrushingTool::setBrushSize(5);

    drag({10, 10}, {10, 50});
    EXPECT_EQ(commandsRun(), QStringList());
    EXPECT_TRUE(frame.statusBar()->currentMessage().contains("transparent"))
        << frame.statusBar()->currentMessage().toStdString();

    frame.statusBar()->clearMessage();
    // With size 5 the end of this stroke reaches opaque pixels, which begin at column 30, so it
    // runs and gives no message.
    drag({10, 10}, {31, 10});
    EXPECT_EQ(commandsRun(), QStringList("Brushing..."));
    EXPECT_EQ(model().statusAt({30, 10}), PxStForeground);
    EXPECT_EQ(frame.statusBar()->currentMessage(), "");
    // The frame is a local of this test and must not stay registered once it is destroyed.
    setMainFrame(nullptr);
}

TEST_F(Brushes, TheCleanToolFillsTheHolesInTheMaskThatIsClicked)
{
    openAnalysed();
    run(new PxCmdSelect(&model(), nullptr, PxStClasses, PxStForeground, false));
    BrushingTool::setBrushSize(2);
    // One dab of size 2 makes a hole of 2 x 2 = 4 pixels.
    paint(PxStUnassigned, {20, 20}, {20, 20});
    commandsRun();
    CleanTool::setStrength(6);
    choose(tools->clean);

    click({96, 10});
    click({10, 64});
    EXPECT_EQ(commandsRun(), QStringList());
    EXPECT_EQ(countStatus(PxStUnassigned), 4);
    // Far from the hole at (20, 20): the tool cleans the mask under the pointer as a whole, not
    // the surroundings of the click.
    click({70, 50});
    EXPECT_EQ(commandsRun(), QStringList{"Cleaning..."});
    EXPECT_EQ(countStatus(PxStUnassigned), 0);
}
