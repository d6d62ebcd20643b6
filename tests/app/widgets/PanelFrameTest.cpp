/*
 * Tries panels, floating and docked, together with the column that holds the docked ones in a
 * splitter window. Whether a panel shows depends on the user's wish, the current tab and the
 * hiding by the tab key, so the tests change these separately and compare the wish with what is
 * visible. The column follows its panels through posted events, which is why `settle` stands
 * between a change and a look at the column.
 */
#include "widgets/FakeDock.h"
#include "widgets/TitleWidget.h"
#include "widgets/WkSubWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct Panel : WkSubWindow {
    Panel(QWidget* parent, QWidget* menu, int contentWidth) : WkSubWindow("Test", "Title", menu, "F6", parent)
    {
        auto* content = new QWidget;
        content->setLayout(new QVBoxLayout);
        // The content's minimum width is what forces the column to grow in the tests of docked
        // panels.
        content->setMinimumSize(contentWidth, 40);
        setWidget(content);
    }

    bool appliesDefaultGeometry() const override { return false; }
    ViewTabs shownInViewTabs() const override { return ViewTab::Workspace; }
    bool restoresVisibility() const override { return restores; }

    // Can be changed for each panel, so that one saved state can be restored with and without its
    // visibility.
    bool restores = true;
};

class PanelFrame : public testing::Test {
protected:
    PanelFrame()
    {
        window.addWidget(new QWidget);
        dock = new FakeDock(&window);
        window.resize(900, 500);
        window.show();
    }

    Panel* makePanel(bool docked, int contentWidth = 100)
    {
        // A splitter would take a child of its own for a pane.
        auto* panel = new Panel(window.widget(0), &menu, contentWidth);
        // The column is set first, so that a panel that starts docked has somewhere to go.
        panel->setFakeDock(dock);
        panel->setFloating(!docked, true);
        return panel;
    }

    static void settle() { QApplication::sendPostedEvents(); }

    // Declared before the window and so destroyed after it: the panels under the window were given
    // this menu.
    QMenu menu;
    QSplitter window;
    FakeDock* dock;
};

TEST_F(PanelFrame, ShowsOnlyWhileWantedInItsTabAndNotHiddenByTheTabKey)
{
    Panel* panel = makePanel(false);
    QAction* toggle = panel->toggleViewAction();
    EXPECT_EQ(menu.actions(), QList{toggle});
    EXPECT_EQ(toggle->toolTip(), "Title (F6)");
    EXPECT_FALSE(panel->isVisible());

    toggle->trigger();
    EXPECT_TRUE(panel->isVisible());
    // The other tab hides the panel and disables its action, but the wish stays: going back shows
    // the panel without another trigger.
    panel->viewTabChangedSlot(ViewTab::Cutout);
    EXPECT_FALSE(panel->isVisible() || toggle->isEnabled() || toggle->isChecked());
    panel->viewTabChangedSlot(ViewTab::Workspace);
    EXPECT_TRUE(panel->isVisible() && toggle->isChecked());

    panel->setHiddenByTab(true);
    EXPECT_FALSE(panel->isVisible());
    // The panel is wanted but hidden by the key, so the trigger shows it instead of withdrawing
    // the wish.
    toggle->trigger();
    EXPECT_TRUE(panel->isVisible());

    panel->close();
    EXPECT_TRUE(panel->closedByUser());
    EXPECT_FALSE(panel->isUserVisible());
    // Sets both obstacles, the closing and the tab key, to show that userShow clears them
    // together.
    panel->setHiddenByTab(true);
    panel->userShow();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->closedByUser());
}

TEST_F(PanelFrame, TheColumnComesAndGoesWithItsPanelsAndMakesRoomForThem)
{
    Panel* narrow = makePanel(true);
    Panel* wide = makePanel(true, 600);
    settle();
    EXPECT_FALSE(dock->isVisible());

    narrow->setUserVisible(true);
    settle();
    EXPECT_TRUE(narrow->isVisible());
    EXPECT_FALSE(wide->isVisible());

    wide->setUserVisible(true);
    settle();
    // The column is exactly as wide as its widest visible panel needs, here the one with 600
    // pixels of content.
    EXPECT_EQ(dock->width(), wide->minimumSizeHint().width());

    for (Panel* panel : {narrow, wide})
        panel->findChild<TitleWidget*>()->closeButton()->click();
    settle();
    EXPECT_FALSE(dock->isVisible());
    // The title's close button withdraws the wish but, unlike close() on the panel, does not mark
    // it as closed by the user.
    EXPECT_FALSE(wide->isUserVisible() || wide->closedByUser());
}

TEST_F(PanelFrame, FloatsWhereItFloatedBeforeItWasDocked)
{
    Panel* panel = makePanel(false);
    panel->setResizable(true);
    panel->setUserVisible(true);
    const QRect place(150, 120, 260, 180);
    panel->setGeometry(place);
    // Lets the events of the new geometry be handled before docking changes it again.
    QApplication::processEvents();

    panel->setFloating(false, false);
    panel->setFloating(false, false); // Must not take the docked geometry for the floating one.
    settle();
    EXPECT_TRUE(panel->isVisible() && !panel->isWindow());
    EXPECT_TRUE(panel->findChild<TitleWidget*>()->isVisible());

    panel->setFloating(true, false);
    EXPECT_TRUE(panel->isVisible() && panel->isWindow());
    // The panel was the only one in the column, so the column goes when it floats.
    EXPECT_FALSE(panel->findChild<TitleWidget*>()->isVisible() || dock->isVisible());
    EXPECT_EQ(panel->geometry(), place);
}

TEST_F(PanelFrame, AFixedSizePanelFillsTheColumnAgainAfterFloating)
{
    Panel* panel = makePanel(false);
    panel->setUserVisible(true);
    // A floating panel that was not made resizable has its size fixed. Docking must lift that, or
    // the panel could not follow the column when the splitter widens it.
    EXPECT_EQ(panel->minimumSize(), panel->maximumSize());

    panel->setFloating(false, false);
    settle();
    window.setSizes({400, 500});
    settle();
    EXPECT_GT(dock->width(), 400);
    EXPECT_EQ(panel->width(), dock->width());
}

TEST_F(PanelFrame, ARestoredStateIsWantedButNotYetShown)
{
    Panel* saved = makePanel(false);
    saved->setResizable(true);
    saved->setUserVisible(true);
    saved->resize(300, 200);
    const QByteArray state = saved->saveState();
    // The first byte holds the wish to be visible.
    EXPECT_EQ(state.front(), 1);

    for (const bool restores : {true, false}) {
        Panel* panel = makePanel(false);
        panel->setResizable(true);
        panel->restores = restores;
        panel->restoreState(state);
        // An empty state must change nothing that the line before restored.
        panel->restoreState({});
        EXPECT_EQ(panel->isUserVisible(), restores);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(panel->size(), QSize(300, 200));

        panel->setDefaultGeometry({10, 10}, {222, 111});
        // One byte holds the wish but no geometry, so the size falls back to the default of 222 by
        // 111.
        panel->restoreState(state.left(1));
        EXPECT_EQ(panel->size(), QSize(222, 111));
    }
}

} // namespace
