/*
 * Tests the small extra widgets one at a time: the question about a new image, the starting guide,
 * the style sheet, image search, the movie tip, the launcher and the mini view's tip. Helpers
 * stand in for the user and the browser: one answers dialogs and keeps the message boxes, another
 * collects opened addresses. They work for as long as they live, so each is created before the
 * action it should catch. Several tests check choices through the stored settings, which the
 * preferences window changes as well.
 */
#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/OpenedUrls.h"
#include "support/AppStyleSheet.h"
#include "support/QvbPreferences.h"
#include "widgets/extras/CutoutChoice.h"
#include "widgets/extras/GettingStartedGuide.h"
#include "widgets/extras/GoogleWidget.h"
#include "widgets/extras/LauncherWidget.h"
#include "widgets/extras/MiniViewTip.h"
#include "widgets/extras/VideoTipWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>

namespace {

// Gives null for an unknown name. The const reference also lets a caller pass a temporary dialog,
// whose button may be used only within that same expression.
QAbstractButton* button(const QWidget& dialog, const char* name)
{
    return dialog.findChild<QAbstractButton*>(name);
}

CutoutChoice::Choice askAndAnswer(const std::function<void(QDialog&)>& answer)
{
    // Must exist before ask() is called, because ask() returns the user's choice and so cannot
    // return before the dialog is answered. When a standing answer applies, no dialog opens and
    // the function is not run.
    const harness::DialogAnswerer user(answer);
    return CutoutChoice::ask(QPixmap::fromImage(harness::discPicture()), "/photos/disc.png");
}

TEST(CutoutChoice, RemembersTheLastAnswerAndItsPlace)
{
    const QRect place(70, 60, 500, 520);
    const auto first = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "disc.png");
        EXPECT_EQ(dialog.findChild<QLabel*>("imageLabel")->pixmap().size(), QSize(240, 160));
        // Asking again while the dialog is open gives NoChoice and leaves the open dialog usable.
        EXPECT_EQ(CutoutChoice::ask({}, {}), CutoutChoice::NoChoice);
        dialog.setGeometry(place);
        button(dialog, "imageRadioButton")->click();
        dialog.accept();
    };
    EXPECT_EQ(askAndAnswer(first), CutoutChoice::PlaceImage);

    const auto background = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.geometry(), place);
        // The box is ticked before the backdrop is chosen, to show that a tick made earlier does
        // not count either: the choice disables the box, and the question is still asked next
        // time.
        button(dialog, "alwaysDoThisCheckBox")->click();
        button(dialog, "backdropRadioButton")->click();
        EXPECT_FALSE(button(dialog, "alwaysDoThisCheckBox")->isEnabled());
        dialog.accept();
    };
    EXPECT_EQ(askAndAnswer(background), CutoutChoice::UseAsBackground);
    EXPECT_EQ(askAndAnswer(&QDialog::reject), CutoutChoice::NoChoice);
    // Accepting without a click gives the preselected answer. That is still PlaceImage, so neither
    // the background choice nor the rejected dialog replaced it.
    EXPECT_EQ(askAndAnswer(&QDialog::accept), CutoutChoice::PlaceImage);
    EXPECT_TRUE(QvbPreferences::askOnImageLoad());
}

TEST(CutoutChoice, AStandingAnswerHoldsUntilThePreferencesTakeItBack)
{
    askAndAnswer([](QDialog& dialog) {
        button(dialog, "cutoutRadioButton")->click();
        button(dialog, "alwaysDoThisCheckBox")->click();
        dialog.accept();
    });
    EXPECT_EQ(QSettings().value("OnImageLoad").toInt(), 1);
    // The user would reject the dialog, so getting MakeCutout proves that none was shown.
    EXPECT_EQ(askAndAnswer(&QDialog::reject), CutoutChoice::MakeCutout);
    // A stored number that stands for no known answer is treated as PlaceImage, again without a
    // question.
    QSettings().setValue("OnImageLoad", 7);
    EXPECT_EQ(askAndAnswer(&QDialog::reject), CutoutChoice::PlaceImage);

    // The test owns the window that instance() returns and deletes it at the end, though it was
    // never shown.
    const std::unique_ptr<QvbPreferences> preferences(QvbPreferences::instance());
    const QList<QRadioButton*> choices = preferences->findChildren<QRadioButton*>();
    EXPECT_TRUE(preferences->isHidden());
    EXPECT_TRUE(choices[1]->isChecked());
    choices[0]->click();
    // NoChoice comes from the rejection, so the first preference has brought the dialog back.
    EXPECT_EQ(askAndAnswer(&QDialog::reject), CutoutChoice::NoChoice);
}

TEST(GettingStartedGuide, ShowsItsPageAndStoresTheCheckBoxAtOnce)
{
    GettingStartedGuide guide;
    guide.setGuideText(QString("<p>Paint what you keep.</p>").repeated(100));
    guide.show();
    const auto* page = guide.findChild<QTextBrowser*>();
    EXPECT_EQ(page->size(), QSize(800, 600));
    EXPECT_FALSE(page->verticalScrollBar()->isVisible());
    // The guide may return the text with markup of its own, so the test looks for the sentence and
    // not for an equal string.
    EXPECT_TRUE(guide.guideText().contains("Paint what you keep."));

    button(guide, "showOnStartupCheckbox")->click();
    button(guide, "okButton")->click();
    EXPECT_TRUE(guide.isHidden());
    // The default is true, so a missing entry would fail here; false must have been stored.
    EXPECT_EQ(QSettings().value("ShowGettingStarted", true).toBool(), false);
    EXPECT_FALSE(button(GettingStartedGuide(), "showOnStartupCheckbox")->isChecked());

    const std::unique_ptr<QvbPreferences> preferences(QvbPreferences::instance());
    // The same setting can be switched back on from the preferences.
    preferences->findChild<QCheckBox*>()->click();
    EXPECT_TRUE(QvbPreferences::showGettingStarted());
}

TEST(AppStyleSheet, ParsesWithEveryValueAndPictureInPlace)
{
    // A remaining '@' would be a placeholder that got no value.
    EXPECT_FALSE(appStyleSheet().contains('@'));
    // Each match runs from the resource prefix up to the closing quote, which gives the path of
    // one picture to look for.
    for (const auto& picture : QRegularExpression(R"(:/images/[^"]+)").globalMatch(appStyleSheet()))
        EXPECT_TRUE(QFile::exists(picture.captured())) << qPrintable(picture.captured());
    QWidget widget;
    widget.setStyleSheet(appStyleSheet());
    EXPECT_EQ(widget.grab().toImage().pixelColor(5, 5), QColor(87, 77, 72));
}

TEST(ImageSearch, TheTypedTextCannotAddToTheQuery)
{
    const harness::OpenedUrls opened;
    GoogleWidget search;
    search.findChild<QLineEdit*>()->setText("red fox&hl=x#+é");
    QTest::keyClick(search.findChild<QLineEdit*>(), Qt::Key_Return);
    button(search, "GoogleSearchButton")->click();
    // Return and the button each open the search once. The count is asserted because the next line
    // reads the first entry.
    ASSERT_EQ(opened.addresses.size(), 2);
    // The space becomes '+', and a typed '+' becomes %2B to stay distinct. Left as they are, '&'
    // would start a new parameter and '#' would end the query. The letter é is sent as its two
    // UTF-8 bytes, C3 and A9.
    EXPECT_TRUE(opened.addresses[0].endsWith("&q=red+fox%26hl%3Dx%23%2B%C3%A9&hl=en"))
        << qPrintable(opened.addresses[0]);
}

TEST(VideoTip, OpensItsMovieAndBelongsToNoTabOfOurs)
{
    const harness::OpenedUrls opened;
    VideoTipWindow panel(nullptr, nullptr, {});
    panel.widget()->findChild<QPushButton*>()->click();
    // value(0) gives an empty string when nothing was opened, so the check fails without reading
    // past the list.
    EXPECT_TRUE(opened.addresses.value(0).endsWith(".mov"));
    // The user's wish to see the panel is set first, so that it is the tab alone that keeps it
    // hidden.
    panel.setUserVisible(true);
    for (const ViewTab tab : {ViewTab::Source, ViewTab::Workspace, ViewTab::Cutout}) {
        panel.viewTabChangedSlot(tab);
        EXPECT_TRUE(panel.isHidden());
    }
}

// The tests' platform has no program that opens addresses, as a desktop without a browser has none.
TEST(ImageSearchAndVideoTip, ShowTheAddressThatNoProgramOpens)
{
    // No address collector is created here, so the addresses reach the platform. Each failure
    // opens a message box, and the boxes are kept in order: search first, movie second.
    const harness::DialogAnswerer user;
    GoogleWidget search;
    search.findChild<QLineEdit*>()->setText("fox");
    button(search, "GoogleSearchButton")->click();
    VideoTipWindow panel(nullptr, nullptr, {});
    panel.widget()->findChild<QPushButton*>()->click();
    ASSERT_EQ(user.boxes().size(), 2);
    EXPECT_TRUE(user.boxes()[0].text.contains("https://www.google.com/search?tbm=isch&q=fox"))
        << user.boxes()[0].text.toStdString();
    EXPECT_TRUE(user.boxes()[1].text.contains("Rollercoaster.mov")) << user.boxes()[1].text.toStdString();
}

TEST(Launcher, HasItsPicturesShapeAndFollowsOnlyTheLeftButton)
{
    LauncherWidget launcher;
    const QImage drawn(":/images/launcherwidget_sketch.png");
    const QImage shown = launcher.pixmap().toImage();
    const QRegion mask = launcher.mask();
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const bool inside = qAlpha(drawn.pixel(x, y)) != 0;
            // Partly transparent pixels become fully opaque and belong to the mask; only an alpha
            // of 0 lies outside. ASSERT stops at the first wrong pixel, which avoids a message for
            // every one.
            ASSERT_EQ(qAlpha(shown.pixel(x, y)), inside ? 255 : 0);
            ASSERT_EQ(mask.contains(QPoint(x, y)), inside);
        }
    }

    launcher.move(100, 100);
    const auto drag = [&](Qt::MouseButton with) {
        // Only the global positions matter for the result: the pointer goes from (120, 130) to
        // (170, 140), so a followed drag moves the launcher by (50, 10), from (100, 100) to (150,
        // 110).
        QMouseEvent press(QEvent::MouseButtonPress, {}, QPointF(120, 130), with, with, {});
        QApplication::sendEvent(&launcher, &press);
        QMouseEvent move(QEvent::MouseMove, {}, QPointF(170, 140), Qt::NoButton, with, {});
        QApplication::sendEvent(&launcher, &move);
        return launcher.pos();
    };
    // The right button goes first, as it must leave the launcher at the starting point that the
    // second drag counts from.
    EXPECT_EQ(drag(Qt::RightButton), QPoint(100, 100));
    EXPECT_EQ(drag(Qt::LeftButton), QPoint(150, 110));
}

TEST(MiniViewTip, ComesBackWhileItsOwnerWantsIt)
{
    // A static variable can be used by both functions without a capture. It is set separately
    // because its initialisation would happen only once if the test were repeated.
    static bool wanted;
    wanted = true;
    QWidget view;
    view.show();
    MiniViewTip tip([] { return wanted; }, [](bool show) { wanted = show; }, &view);
    const auto showsAfter = [&](QEvent&& event) {
        QApplication::sendEvent(&view, &event);
        return tip.isVisible();
    };
    EXPECT_TRUE(tip.isVisible());
    // The tip's button reports the user's wish through the second function, which clears the flag.
    tip.findChild<QToolButton*>()->click();
    EXPECT_FALSE(wanted);
    EXPECT_FALSE(showsAfter(QFocusEvent(QEvent::FocusIn)));
    wanted = true;
    // Setting the flag does not show the tip by itself, and neither does the pointer leaving; it
    // returns when the pointer enters the view.
    EXPECT_FALSE(showsAfter(QEvent(QEvent::Leave)));
    EXPECT_TRUE(showsAfter(QEnterEvent({}, {}, {})));
    // Without a function to ask, the tip stays hidden.
    EXPECT_FALSE(MiniViewTip(nullptr, nullptr, &view).isVisible());
}

TEST(MiniViewTip, KeepsOneMarginForEachScrollBar)
{
    MiniViewTip tip(nullptr, nullptr, nullptr);
    QScrollBar right(Qt::Vertical), bottom(Qt::Horizontal);
    right.setFixedSize(15, 100);
    bottom.setFixedSize(100, 12);
    for (QScrollBar* bar : {&right, &bottom}) {
        // The filter goes in before show(), or the tip would miss the event that tells it of the
        // bar.
        bar->installEventFilter(&tip);
        bar->show();
    }
    EXPECT_EQ(tip.styleSheet(), "margin-right:15;margin-bottom:12;");
    right.hide();
    // A hidden bar leaves a margin of 2 in place of its width of 15, and the other margin is
    // unchanged.
    EXPECT_EQ(tip.styleSheet(), "margin-right:2;margin-bottom:12;");
}

} // namespace
