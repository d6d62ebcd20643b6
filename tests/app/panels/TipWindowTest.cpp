/*
 * Sends help events to ordinary widgets and reads what the tip window's browser then shows. The
 * window picks up requests made to other widgets, and its static setters reach the same browser,
 * so panel_ must exist before a test asks for help. Other tests cover help for menu entries, which
 * comes after a delay, and links, which go to outside programs while the tip stays.
 */
#include "panels/TipWindow.h"
#include "Controls.h"
#include "app/harness/Dialogs.h"
#include "app/harness/OpenedUrls.h"
#include "panels/ShowMenuActionWhatsThis.h"
#include "support/HelpLinks.h"

#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class Tips : public testing::Test {
protected:
    QString shown() const { return browser_.toPlainText(); }

    // sendEvent() delivers the request before it returns, so shown() can be read directly
    // afterwards. The position matters for widgets such as tab bars, whose help depends on the
    // place.
    static void ask(QWidget& widget, QPoint position = {}, QEvent::Type type = QEvent::ToolTip)
    {
        QHelpEvent request(type, position, widget.mapToGlobal(position));
        QApplication::sendEvent(&widget, &request);
    }

    TipWindow panel_{nullptr, nullptr, "Ctrl+T"};
    QTextBrowser& browser_ = controls::first<QTextBrowser>(panel_);
};

// The keys go in before the first closing paragraph tag, and later paragraphs stay as they are.
// The tag is matched in lower case, so "</P>" does not count.
TEST(InsertShortcut, NeedsKeysAndAParagraph)
{
    QString html = "<p>One</p><p>Two</p>";
    EXPECT_FALSE(insertShortcut(html, {}));
    EXPECT_TRUE(insertShortcut(html, QKeySequence("Ctrl+T")));
    EXPECT_EQ(html, "<p>One (Ctrl+T)</p><p>Two</p>");
    html = "<P>One</P>";
    EXPECT_FALSE(insertShortcut(html, QKeySequence("Ctrl+T")));
}

TEST_F(Tips, ListsBecomeBulletedLinesAndPlainTextStaysPlain)
{
    TipWindow::setTipHtml("<p><i>Very</i>good</p><UL><LI>one</LI><li>two</li></ul>");
    EXPECT_EQ(shown(), "Very good\n• one\n• two");
    TipWindow::setTipPlainText("<b>");
    EXPECT_EQ(shown(), "<b>");
}

TEST_F(Tips, AWidgetShowsTheNearestHelpWithinItsWindow)
{
    QWidget window;
    window.setWhatsThis("<p>Window</p>");
    QWidget silent(&window);
    // Qt::Tool makes this child a window of its own. The search for help stops at its edge, so
    // asking it leaves the previous tip in place.
    QWidget floating(&window, Qt::Tool);
    QAction action;
    action.setWhatsThis("<p>Tool</p>");
    action.setShortcut(QKeySequence("K"));
    QToolButton button(&window);
    button.setDefaultAction(&action);

    ask(silent);
    EXPECT_EQ(shown(), "Window");
    // Having no tool tip, the button passes the request on to the window.
    ask(button);
    EXPECT_EQ(shown(), "Tool (K)");
    ask(floating);
    EXPECT_EQ(shown(), "Tool (K)");
}

TEST_F(Tips, RestingAgainReloadsOnlyAfterAnotherTip)
{
    QWidget widget;
    widget.setWhatsThis("First");
    // Asking the same widget again keeps the text already loaded, so "Second" appears only after
    // another tip has come between.
    ask(widget);
    widget.setWhatsThis("Second");
    ask(widget);
    EXPECT_EQ(shown(), "First");
    TipWindow::setTipHtml("Other");
    ask(widget);
    EXPECT_EQ(shown(), "Second");

    QHelpEvent hover(QEvent::ToolTip, {}, {});
    QHelpEvent whatsThis(QEvent::WhatsThis, {}, {});
    QWidget silent;
    // A tool tip request for a widget without help goes on to that widget, while a What's This
    // request is consumed even then.
    EXPECT_FALSE(panel_.eventFilter(&silent, &hover));
    EXPECT_TRUE(panel_.eventFilter(&silent, &whatsThis));
}

TEST_F(Tips, EachTabHasItsOwn)
{
    QTabBar bar;
    for (const char* name : {"A", "B"})
        bar.setTabWhatsThis(bar.addTab(name), name);
    // Both requests go to the same widget, so the rule against reloading has to tell its tabs
    // apart.
    for (int index : {1, 0}) {
        ask(bar, bar.tabRect(index).center());
        EXPECT_EQ(shown(), bar.tabText(index));
    }
}

TEST_F(Tips, AMenuEntryShowsItsHelpAfterARestUnlessTheMenuCloses)
{
    ShowMenuActionWhatsThis watcher;
    QMenu menu;
    watcher.watchMenu(&menu);
    for (const char* name : {"A", "B"})
        menu.addAction(name)->setWhatsThis(name);

    menu.popup({});
    // Both entries are hovered without a pause. Nothing shows yet, and the later entry, B, is the
    // one whose help appears after the rest.
    for (QAction* entry : menu.actions())
        entry->hover();
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(QTest::qWaitFor([this] { return shown() == "B"; }, 30'000));

    menu.actions().first()->hover();
    EXPECT_TRUE(watcher.isActive());
    // Closing the menu must stop the pending delay, or the help would appear for a menu that is
    // gone.
    menu.close();
    EXPECT_FALSE(watcher.isActive());
}

TEST_F(Tips, LinksOpenOutsideAndTheTipStays)
{
    const harness::OpenedUrls webBrowser;
    TipWindow::setTipHtml("Stay");
    // The empty link opens nothing, so three links give two addresses. A bare page name is
    // completed with the help root.
    for (const char* link : {"", HelpPage::Navigator, "https://example.org/a"})
        browser_.setSource(QUrl(link));
    EXPECT_EQ(webBrowser.addresses,
              QStringList({helpRoot() + '/' + HelpPage::Navigator, "https://example.org/a"}));
    EXPECT_EQ(shown(), "Stay");
}

// The tests' platform has no program that opens addresses, as a desktop without a browser has none.
TEST_F(Tips, ALinkThatNoProgramOpensIsShownToTheUser)
{
    const harness::DialogAnswerer user;
    TipWindow::setTipHtml("Stay");
    for (const char* link : {HelpPage::Navigator, "https://example.org/a"})
        browser_.setSource(QUrl(link));
    ASSERT_EQ(user.boxes().size(), 2);
    // A help page is named to the user by its local file path, a web link by its address.
    EXPECT_TRUE(user.boxes()[0].text.contains(QUrl(helpRoot() + '/' + HelpPage::Navigator).toLocalFile()));
    EXPECT_TRUE(user.boxes()[1].text.contains("https://example.org/a"));
    EXPECT_EQ(shown(), "Stay");
}

} // namespace
