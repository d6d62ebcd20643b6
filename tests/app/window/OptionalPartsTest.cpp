/*
 * Two window tests, one for a tool bar palette that is created on request and follows the view
 * tabs, the other for a saved cutout state that brings back both its picture and the Workspace
 * tab.
 */
#include "WindowFixture.h"
#include "files/SavedCutoutState.h"
#include "panels/BackgroundPicker.h"
#include "tools/ToolBarPalette.h"

namespace {

using OptionalParts = WindowFixture;

TEST_F(OptionalParts, TheToolBarPaletteFollowsTheTabsAndRendersNothingByItself)
{
    start();
    EXPECT_FALSE(window().findChild<ToolBarPalette*>());
    ToolBarPalette* bar = window().createToolBarPalette();
    EXPECT_EQ(window().toolBarArea(bar), Qt::LeftToolBarArea);
    open();
    maskDisc();
    QAction* brush = &action("Delete Local Brush");
    // Counted after the mask is drawn, so that only commands sent by the tab changes could make
    // the later comparison fail.
    const unsigned commands = PelluxThread::instance()->numCmdsSubmitted();

    window().showCutoutTab();
    EXPECT_FALSE(bar->actions().contains(brush));
    EXPECT_TRUE(action("Hand Tool").isChecked());
    window().showWorkspaceTab();
    EXPECT_TRUE(bar->actions().contains(brush));
    EXPECT_TRUE(brush->isChecked());
    EXPECT_EQ(PelluxThread::instance()->numCmdsSubmitted(), commands);

    const QBrush before = window().backgroundBrush();
    bar->findChild<BackgroundPicker*>()->rotate();
    EXPECT_NE(window().backgroundBrush(), before);
}

TEST_F(OptionalParts, ASavedStateReopensInTheWorkspace)
{
    start();
    open();
    SavedCutoutState empty, saved;
    ASSERT_TRUE(saved.save());
    open(harness::discPicture({40, 30}));
    window().showCutoutTab();

    // The empty state must leave the Cutout tab showing, which proves that the later switch is the
    // saved state's doing.
    window().editCutoutItem(&empty);
    EXPECT_EQ(window().imageView()->currentViewTab(), ViewTab::Cutout);
    window().editCutoutItem(&saved);
    settle();
    EXPECT_EQ(window().imageView()->currentViewTab(), ViewTab::Workspace);
    // Not the 40 by 30 picture that was opened after the save.
    EXPECT_EQ(model().workingSize(), QSize(96, 64));
}

} // namespace
