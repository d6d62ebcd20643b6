/*
 * Tests two dock panels against a real document: the table of engine variables with its Analyze
 * button, and the viewer that shows the cut-out. The table is built only once a session is open
 * and the engine is idle, so tests open a document and show the panel before they touch a cell.
 * Edits stay in the table until Analyze queues them as commands; tests then wait for the queue and
 * compare the engine's values with the cells. The viewer is checked by what it paints and by how
 * its size buttons move the panel.
 */
#include "app/harness/DocumentFixture.h"
#include "app/harness/ScriptedCommand.h"
#include "image/OpaqueBounds.h"
#include "support/ThreadStart.h"
#include "widgets/extras/ProgressView.h"
#include "widgets/extras/ProgressWindow.h"
#include "widgets/extras/VariablesWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTranslator>

namespace {

class Variables : public harness::DocumentFixture {
protected:
    // Columns are 0 for the name, 1 for the edit field, 2 for the marker and 3 for the engine's
    // text. The panel must already have its table, as neither the layout nor the grid item is
    // checked for null. A cell with another kind of widget gives null.
    template <typename Widget>
    Widget* cell(int row, int column)
    {
        return qobject_cast<Widget*>(
            static_cast<QGridLayout*>(panel.widget()->layout())->itemAtPosition(row, column)->widget());
    }
    QLineEdit* edit(int row) { return cell<QLineEdit>(row, 1); }
    QString marker(int row) { return cell<QLabel>(row, 2)->text(); }
    QPushButton* analyze() { return panel.widget()->findChild<QPushButton*>(); }
    // Returns a copy taken from the engine's session, not from the table, so a value saved before
    // Analyze can be compared with the one after it.
    static PxVariable variable(int row) { return model().rootSession()->variables[row]; }

    VariablesWindow panel{nullptr, nullptr, {}};
};

TEST_F(Variables, TheTableWaitsForASessionAndForTheEngineToRest)
{
    panel.show();
    EXPECT_FALSE(panel.widget());
    panel.hide();
    open();
    {
        // The blocker keeps the queue busy to the end of this block. The table then appears by
        // itself when the queue is idle, without a second show().
        const harness::QueueBlocker busy;
        panel.show();
        EXPECT_FALSE(panel.widget());
    }
    waitUntilIdle();
    ASSERT_TRUE(panel.widget());
    EXPECT_TRUE(analyze()->isVisible() && analyze()->isEnabled());
    for (int row = 0; row < model().rootSession()->numVariables; ++row) {
        EXPECT_EQ(cell<QLabel>(row, 0)->text(), variable(row).name);
        EXPECT_EQ(cell<QLabel>(row, 3)->text(), variable(row).text);
        // A blank marker stands for a field that is unedited and acceptable; an edit gives \"*\"
        // and unacceptable or empty text gives \"!\".
        EXPECT_EQ(marker(row), " ");
        EXPECT_TRUE(edit(row)->hasAcceptableInput()) << variable(row).name << ' ' << variable(row).value;
    }
}

TEST_F(Variables, AnalyzeSendsEveryNumberAndThenFindsEdges)
{
    open();
    panel.show();
    const int edited = 13, emptied = 14; // Not the first rows, which the edge-finding options set anew.
    const int count = model().rootSession()->numVariables;
    const float untouched = variable(emptied).value;
    // An empty field that was sent as 0 would go unnoticed if the value were 0 to begin with.
    ASSERT_GT(untouched, 0);
    edit(edited)->setText("0.625");
    edit(emptied)->clear();
    EXPECT_EQ(marker(edited) + marker(emptied), "*!");

    QStringList started;
    QObject::connect(&queue(), &PelluxThread::commandStarted, &panel,
                     [&](const PelluxCommand* command) { started << command->text(); });
    analyze()->click();
    EXPECT_FALSE(analyze()->isEnabled());
    waitUntilIdle();

    // The emptied field is not sent, so there are count - 1 commands for numbers and one for the
    // edges. With 20 variables that makes 19 + 1 = 20.
    EXPECT_EQ(started.size(), count);
    EXPECT_EQ(started.last(), "Finding Edges in Image...");
    // The engine may hold a value slightly different from the typed one, hence the tolerance.
    EXPECT_NEAR(variable(edited).value, 0.625, 0.02);
    EXPECT_TRUE(cell<QLabel>(edited, 3)->text().endsWith('*'));
    EXPECT_EQ(variable(emptied).value, untouched);
    // The sent field loses its mark, while the emptied one is still empty and keeps its own.
    EXPECT_EQ(marker(edited) + marker(emptied), " !");
}

// Analyze, refused a thread for its first number, ended the engine for the rest of the run, though the engine
// was then as it was. Now none of its numbers is sent, the table shows the values that the engine keeps, the
// user is told, and Analyze once there are threads sends them.
TEST_F(Variables, AnalyzeWithoutAThreadSendsNothingAndTheEngineGoesOn)
{
    open();
    panel.show();
    const int edited = 13;
    const float before = variable(edited).value;
    const QString shown = edit(edited)->text();
    edit(edited)->setText("0.625");
    QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    {
        const ScopedThreadRefusal noThreads;
        analyze()->click();
        // The wait belongs inside the block, so that threads are still refused while the queue
        // deals with the click.
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000));
    }
    EXPECT_TRUE(dead.isEmpty());
    EXPECT_EQ(variable(edited).value, before);
    EXPECT_EQ(edit(edited)->text(), shown);
    EXPECT_EQ(marker(edited), " ");
    EXPECT_TRUE(analyze()->isEnabled());
    // Joining the list also checks its length, since a second failure would add a '|' and more
    // text.
    EXPECT_EQ(host().failures.join('|').toStdString(),
              "Out of memory: the system could not start a thread while performing the operation: Analyze");

    // The refusal put the old text back, so the number has to be typed again.
    edit(edited)->setText("0.625");
    analyze()->click();
    waitUntilIdle();
    EXPECT_NEAR(variable(edited).value, 0.625, 0.02);
}

// The refusal named Analyze in English whatever the language of the window, as its button did.
TEST_F(Variables, AnalyzeIsNamedInTheLanguageOfTheWindow)
{
    struct German : QTranslator {
        // A translator without a loaded file counts as empty, and installTranslator() returns
        // false for an empty one.
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            return QByteArray(context) == "VariablesWindow" && QByteArray(source) == "Analyze"
                       ? QStringLiteral("Analysieren")
                       : QString();
        }
    } german;
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    open();
    panel.show();
    edit(13)->setText("0.625");
    {
        const ScopedThreadRefusal noThreads;
        analyze()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000));
    }
    QCoreApplication::removeTranslator(&german);
    // The button keeps the text it was given while the translator was installed.
    EXPECT_EQ(analyze()->text(), "Analysieren");
    EXPECT_EQ(
        host().failures.join('|').toStdString(),
        "Out of memory: the system could not start a thread while performing the operation: Analysieren");
}

TEST_F(Variables, LeavingAFieldTakesBackWhatIsOutOfRange)
{
    open();
    panel.show();
    const QString before = edit(0)->text();
    // The events are sent by hand, so the test does not depend on the window really having the
    // focus.
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(edit(0), &in);
    edit(0)->selectAll();
    QTest::keyClicks(edit(0), "1.5");
    // The field accepts the keystrokes although 1.5 is out of range; only the loss of focus
    // restores the old text.
    EXPECT_EQ(marker(0), "!");
    QApplication::sendEvent(edit(0), &out);
    EXPECT_EQ(edit(0)->text(), before);
}

class CutoutViewer : public harness::DocumentFixture {
protected:
    QRect paintedPart(QSize viewSize)
    {
        QImage picture(viewSize, QImage::Format_ARGB32);
        picture.fill(0);
        view.resize(viewSize);
        // Empty render flags leave out the window background and child widgets, so only the view's
        // own painting lands on the transparent picture. A null result therefore means that it
        // painted nothing.
        view.render(&picture, {}, {}, QWidget::RenderFlags());
        return opaqueBounds(picture);
    }

    ProgressWindow panel{nullptr, nullptr, {}};
    ProgressView view{&panel};
};

TEST_F(CutoutViewer, ShowsWhatIsKeptAsLargeAsFitsUntilTheDocumentCloses)
{
    openAnalysed();
    EXPECT_TRUE(paintedPart({200, 300}).isNull());
    maskDisc();
    cutOut();
    const QSize kept = model().outputImage()->opaquePixmap().size();
    ASSERT_LT(kept.width(), 48);
    // The width limits the scale to 4 here, and the height limits it to 2 in the next line. The
    // spare room stays at the right or the bottom, as the picture starts at the top left corner.
    EXPECT_EQ(paintedPart({kept.width() * 4, 300}), QRect({}, kept * 4));
    EXPECT_EQ(paintedPart({300, kept.height() * 2}), QRect({}, kept * 2));

    model().closeImage();
    waitUntilIdle();
    EXPECT_TRUE(paintedPart({200, 300}).isNull());
}

TEST_F(CutoutViewer, TheSizeButtonsKeepTheTopRightCornerAndFollowTheSize)
{
    panel.setDefaultGeometry({640, 30}, {150, 150});
    panel.show();
    const QList<QAction*> sizes = panel.findChild<QToolBar*>()->actions();
    const int large = qRound(panel.screen()->availableGeometry().height() * 0.8);
    const QPoint corner = panel.geometry().topRight();
    // The middle size is the mean of the large side and 150, rounded up: a large side of 641 gives
    // (641 + 151) / 2 = 396.
    for (const auto& [index, side] : {std::pair(0, large), std::pair(1, (large + 151) / 2)}) {
        sizes[index]->trigger();
        // QRect's right edge is x + width - 1, hence the + 1. With the corner at x = 789 and a
        // side of 395, the panel starts at 395.
        EXPECT_EQ(panel.geometry(), QRect(corner.x() - side + 1, corner.y(), side, side));
        EXPECT_TRUE(sizes[index]->isChecked());
    }
    panel.move(5, 5);
    // Unlike the other two, the third button goes back to the default place and not to the present
    // corner.
    sizes[2]->trigger();
    EXPECT_EQ(panel.pos(), QPoint(640, 30));

    // One pixel off matches no button. Reaching 150 x 150 by a plain resize checks the third one
    // just as a click would.
    panel.resize(151, 150);
    EXPECT_TRUE(std::ranges::none_of(sizes, &QAction::isChecked));
    panel.resize(150, 150);
    EXPECT_TRUE(sizes[2]->isChecked());
}

} // namespace
