/*
 * Checks where a tool palette puts its buttons, which action a click runs, and what the palette
 * keeps of its visibility and place. Each test starts with an empty palette of two columns and two
 * actions that stand for any tool.
 */
#include "widgets/ToolPalette.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QMainWindow>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct ToolPaletteTest : testing::Test {
    QMainWindow window;
    // Declared after the window it is built on, so it is destroyed first and the window never
    // deletes a member.
    ToolPalette palette{2, &window, &window, "F5"};
    QAction first{"First"};
    QAction second{"Second"};
};

TEST_F(ToolPaletteTest, FillsRowsAndStartsANewOneForWhatDoesNotFit)
{
    const auto cellOf = [grid = palette.findChild<QGridLayout*>()](QWidget* widget) {
        int row = 0, column = 0, span = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &span, &span);
        return std::pair(row, column);
    };
    EXPECT_EQ(cellOf(palette.addToolButton(&first)), std::pair(1, 0));
    // Neither a null action nor a group of one makes a button, and neither uses up a cell: the
    // next button gets (1, 1).
    EXPECT_EQ(palette.addToolButton(nullptr), nullptr);
    EXPECT_EQ(palette.addActionGroupButton({&first}), nullptr);
    EXPECT_EQ(cellOf(palette.addToolButton(&first)), std::pair(1, 1));
    EXPECT_EQ(cellOf(palette.addToolButton(&first)), std::pair(2, 0));
    // Row 2 has one column left, too few for a width of 2, so the button starts row 3. It covers
    // rows 3 and 4, and the next one goes to row 5.
    EXPECT_EQ(cellOf(palette.addToolButton(&first, 2, 2)), std::pair(3, 0));
    EXPECT_EQ(cellOf(palette.addToolButton(&first)), std::pair(5, 0));
}

TEST_F(ToolPaletteTest, GroupButtonStandsForTheActionUsedLast)
{
    QToolButton* button = palette.addActionGroupButton({&first, &second});
    second.trigger();
    // The spy comes after the direct trigger, so it counts only what the button's click runs.
    const QSignalSpy triggered(&second, &QAction::triggered);
    button->click();
    EXPECT_EQ(triggered.size(), 1);
}

TEST_F(ToolPaletteTest, EverySecondQuickClickRunsTheDoubleClickAction)
{
    // With a minute between clicks allowed, the test's speed cannot matter. Clicks 1 and 3 run the
    // first action and click 2 the second, since a finished pair starts the count afresh.
    QApplication::setDoubleClickInterval(60'000);
    QToolButton* button = palette.addToolButtonWithDoubleClick(&first, &second);
    const QSignalSpy singles(&first, &QAction::triggered);
    const QSignalSpy doubles(&second, &QAction::triggered);
    for (int i = 0; i < 3; ++i)
        button->click();
    EXPECT_EQ(singles.size(), 2);
    EXPECT_EQ(doubles.size(), 1);
}

TEST_F(ToolPaletteTest, RemembersTheUsersWishAcrossSuppressionAndRestarts)
{
    window.show();
    palette.setSuppressed(true);
    EXPECT_FALSE(palette.isVisible());
    palette.setSuppressed(false);
    EXPECT_TRUE(palette.isVisible());

    palette.close();
    // Lifting the suppression must not bring back a palette that the user closed.
    palette.setSuppressed(false);
    EXPECT_FALSE(palette.isVisible());

    palette.setStoredPosition({258, 3});
    palette.setWasFloating(true);
    // 258 is 0x102, so the position takes four bytes each for x and y, high byte first. Then come
    // 00 for the closed palette and 01 for floating.
    EXPECT_EQ(palette.saveState().toHex(), "00000102000000030001");
    ToolPalette restored(2, &window, nullptr, {});
    restored.restoreState(palette.saveState());
    EXPECT_EQ(restored.saveState(), palette.saveState());
}

} // namespace
