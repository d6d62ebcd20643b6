#include "app/tools/ToolFixture.h"

#include "tools/PipetteTool.h"

#include <QSignalSpy>

namespace {

using ToolSwitching = ToolFixture;
using ViewTools = ToolFixture;

/// Each entry's shortcut, "-" for a separator and "." for an entry without one.
QString shortcutsIn(const QWidget& menu)
{
    QStringList keys;
    for (const QAction* action : menu.actions())
        keys << (action->isSeparator()          ? "-"
                 : action->shortcut().isEmpty() ? "."
                                                : action->shortcut().toString());
    return keys.join(' ');
}

qsizetype enabledIn(const QWidget& menu)
{
    // Separators would count as well, as an action is enabled unless told otherwise; the brush
    // menu has none, so there the number is that of its tools.
    return std::ranges::count_if(menu.actions(), &QAction::isEnabled);
}

} // namespace

TEST_F(ToolSwitching, TheCatalogueFillsTheMenusAndStartsWithTheNoTool)
{
    EXPECT_EQ(WkTool::currentTool(), tools->noTool);
    EXPECT_EQ(shortcutsIn(imageMenu), "T - A L G");
    EXPECT_EQ(shortcutsIn(brushMenu), "K D B E Shift+K Shift+D Shift+B Shift+E Ctrl+K Ctrl+D Ctrl+B Ctrl+E");
    EXPECT_EQ(shortcutsIn(patchMenu), "R P U - . . . . . .");
    EXPECT_EQ(shortcutsIn(viewMenu), "H Z");
    EXPECT_EQ(tools->blendBrushes[PxSelectLocal]->action()->toolTip(), "Blend Local Brush (Shift+B)");
}

TEST_F(ToolSwitching, ToolsAreOfferedAsTheDocumentAllowsAndGiveWayWhenItDoesNot)
{
    EXPECT_EQ(enabledIn(brushMenu), 0);
    EXPECT_FALSE(tools->clean->installSlot());
    open();
    EXPECT_EQ(enabledIn(brushMenu), 4);
    analyse();
    // Opening the picture alone enabled four of the twelve brushes; the others wait for the
    // analysis.
    EXPECT_EQ(enabledIn(brushMenu), 12);
    EXPECT_FALSE(tools->preview->action()->isEnabled());
    paint(PxStForeground, {48, 32}, {48, 32});
    EXPECT_TRUE(tools->preview->action()->isEnabled());

    choose(tools->preview);
    // The preview tool is current while the command takes away what it needs, so it has to hand
    // over by itself.
    run(new PxCmdSelect(&model(), nullptr, PxStAssigned, PxStUnassigned, false));
    EXPECT_EQ(WkTool::currentTool(), tools->select);
    model().closeImage();
    EXPECT_EQ(WkTool::currentTool(), tools->noTool);
    EXPECT_EQ(enabledIn(brushMenu), 0);
}

TEST_F(ToolSwitching, ChoosingAToolShowsItsOptionsItsTipAndATabItWorksIn)
{
    open();
    window.tab = ViewTab::Cutout;
    // Counted from here, so that anything cleared by opening the picture stays out of the numbers
    // below.
    window.highlightsCleared = 0;
    choose(tools->hand);
    EXPECT_EQ(window.tab, ViewTab::Cutout);
    EXPECT_EQ(window.highlightsCleared, 0);

    // While the space bar holds a tool, choosing one must not switch the tab, although the clean
    // tool does not work in Cutout.
    window.isSpaceBarDown = true;
    choose(tools->clean);
    EXPECT_EQ(window.tab, ViewTab::Cutout);
    window.isSpaceBarDown = false;

    tools->keepBrushes[PxSelectExact]->action()->trigger();
    EXPECT_EQ(window.tab, ViewTab::Workspace);
    // The hand added none, so both come from choosing the clean tool and the brush.
    EXPECT_EQ(window.highlightsCleared, 2);
    EXPECT_TRUE(window.tip.startsWith("<p><b>Keep Exact Brush</b></p>"));
    EXPECT_TRUE(window.tip.contains("Orvale 3 assumes"));
    // Asked relative to the options panel, so the answer does not depend on whether the panel
    // itself is on screen.
    EXPECT_TRUE(WkTool::currentTool()->optionsWidget()->isVisibleTo(WkTool::toolOptions()));
    EXPECT_FALSE(tools->clean->optionsWidget()->isVisibleTo(WkTool::toolOptions()));
}

TEST_F(ToolSwitching, EscapeDropsThePreviewThenTheActiveObjectThenTheTool)
{
    open();
    choose(tools->clean);
    addRectPatch({10, 10, 20, 20});
    model().setTestRenderRect({5, 5});

    // One press undoes one thing: the preview rectangle, then the active patch, and only with both
    // gone the tool.
    escape();
    EXPECT_EQ(model().testRenderRect(), nullptr);
    EXPECT_NE(model().activeRegion(), nullptr);
    escape();
    EXPECT_EQ(model().activeRegion(), nullptr);
    EXPECT_EQ(WkTool::currentTool(), tools->clean);
    escape();
    EXPECT_EQ(WkTool::currentTool(), tools->select);
}

TEST_F(ToolSwitching, ADestroyedToolIsForgotten)
{
    open();
    auto pipette = std::make_unique<PipetteTool>("Picker", "Picker");
    choose(pipette.get());
    choose(tools->hand);
    pipette.reset();
    // The hand was chosen over the pipette and must not keep a pointer to it.
    EXPECT_EQ(tools->hand->underlyingTool(), nullptr);

    pipette = std::make_unique<PipetteTool>("Picker", "Picker");
    choose(pipette.get());
    pipette.reset();
    EXPECT_EQ(WkTool::currentTool(), tools->noTool);
    tools.reset();
    // The no tool belongs to the catalogue too, so nothing is left to fall back on.
    EXPECT_EQ(WkTool::currentTool(), nullptr);
}

TEST_F(ToolSwitching, APipettePicksOnceAndHandsBackToTheWorkingTool)
{
    open();
    PipetteTool foreground("Foreground Picker", "Foreground");
    PipetteTool background("Background Picker", "Background");
    const QSignalSpy picked(&background, &PipetteTool::pipetteToolColourSelected);
    choose(tools->clean);
    choose(&foreground);
    // Two pipettes in a row: the pick must return past the first one to the clean tool.
    choose(&background);

    click({96, 10});
    EXPECT_EQ(WkTool::currentTool(), &background) << "that was beside the picture";
    click({48, 32});
    EXPECT_EQ(WkTool::currentTool(), tools->clean);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].value<QColor>(), harness::discPicture().pixelColor(48, 32));
}

TEST_F(ViewTools, ShowObjectsAsTheWorkingToolDoes)
{
    open();
    const RectRegion* patch = addRectPatch({10, 10, 20, 20});
    choose(tools->select);
    choose(tools->zoom);
    choose(tools->hand);
    tools->hand->action()->trigger();
    // Neither the zoom tool before it nor the hand itself, triggered twice, may become the
    // underlying tool.
    EXPECT_EQ(tools->hand->underlyingTool(), tools->select);
    EXPECT_EQ(tools->hand->faceFor(patch), Shape::Face::Handles);
}

TEST_F(ViewTools, TheHandPansAgainstTheDrag)
{
    open();
    QPoint panned;
    QObject::connect(tools->hand, &PanTool::tellPan, [&](QPoint delta) { panned += delta; });
    choose(tools->hand);
    moveTo({90, 60});
    startDrag({10, 30}, {30, 20});
    release({34, 20});
    moveTo({0, 0});
    // Start minus end of the drag: 10 - 34 = -24 and 30 - 20 = 10. The moves before the press and
    // after the release add nothing.
    EXPECT_EQ(panned, QPoint(-24, 10));
}

TEST_F(ViewTools, ZoomAnswersClicksAndDrags)
{
    open();
    const QSignalSpy in(tools->zoom, &ZoomTool::zoomInSignal);
    const QSignalSpy out(tools->zoom, &ZoomTool::zoomOutSignal);
    const QSignalSpy toRect(tools->zoom, &ZoomTool::zoomToRectSignal);
    choose(tools->zoom);

    doubleClick({20, 20});
    EXPECT_EQ(in.size(), 3);
    modifiers = Qt::AltModifier;
    doubleClick({20, 20});
    EXPECT_EQ(out.size(), 2);
    tools->zoom->zoomOutEnabledSlot(false);
    // Alt is still down and zooming out is disabled, so the click must do nothing, not even zoom
    // in.
    click({20, 20});

    modifiers = {};
    startDrag({10.5, 10}, {30, 30});
    modifiers = Qt::AltModifier;
    release({40, 200});
    ASSERT_EQ(toRect.size(), 1);
    // The release at y = 200 is cut off at 64, which gives the height 64 - 10 = 54; the fraction
    // of the left edge is kept. Alt pressed after the start does not stop the zoom to the
    // rectangle.
    EXPECT_EQ(toRect[0][0].toRectF(), QRectF(10.5, 10, 29.5, 54));

    modifiers = {};
    startDrag({10, 10}, {30, 30});
    escape();
    EXPECT_EQ(model().zoomRect(), nullptr);
    release({30, 30});
    tools->zoom->zoomInEnabledSlot(false);
    click({20, 20});
    // The spies add up over the whole test, so the disabled clicks and the escaped drag have sent
    // nothing.
    EXPECT_EQ(std::tuple(in.size(), out.size(), toRect.size()), std::tuple(3, 2, 1));
    EXPECT_EQ(WkTool::currentTool(), tools->zoom);
}
