/*
 * Drives a shown image view through tab changes, zooming, scrolling and fitting, then compares its
 * zoom, canvas geometry and signals with values worked out by hand. Position checks turn a place
 * in the viewport back into an image point. Some moves take effect only after a layout pass, so
 * those tests settle before they read a result.
 */
#include "app/view/ViewFixture.h"

#include <QAction>
#include <QSignalSpy>

namespace {

class Navigation : public ViewFixture {
protected:
    QPoint scrollPosition() const { return -canvas.pos(); }

    ImagePointF imagePointInViewAt(QPoint place) const
    {
        return QPointF(scrollPosition() + place - canvas.imageRect().topLeft()) / view.zoom();
    }

    void expectInViewAt(QPoint place, ImagePointF point) const
    {
        // The difference is scaled back to screen pixels, which allows the same two pixels of
        // rounding at whatever zoom.
        EXPECT_LE((imagePointInViewAt(place) - point).manhattanLength() * view.zoom(), 2);
    }

    static constexpr QPoint middle{200, 150};
};

TEST_F(Navigation, EachChangeOfTabIsAnnouncedOnce)
{
    EXPECT_EQ(canvas.viewTab(), ViewTab::Workspace);
    EXPECT_TRUE(view.workspaceAction()->isChecked());
    EXPECT_EQ(view.cutoutAction()->toolTip(), "Show cut-out image (3)");

    QList<ViewTab> announced;
    QObject::connect(&view, &ImageView::viewTabChanged, [&](ViewTab tab) { announced << tab; });
    // Workspace is showing and is the tab asked to stay, so nothing is announced. From Source,
    // further down, the same call does go to Cutout.
    view.ensureViewTab(ViewTab::Workspace, ViewTab::Cutout);
    view.sourceAction()->trigger();
    view.sourceAction()->trigger();
    view.ensureViewTab(ViewTab::Workspace, static_cast<ViewTab>(8));
    view.ensureViewTab(ViewTab::Workspace, ViewTab::Cutout);
    EXPECT_EQ(announced, (QList{ViewTab::Source, ViewTab::Cutout}));
    EXPECT_TRUE(view.cutoutAction()->isChecked());
    EXPECT_TRUE(workspace.isVisible());
}

TEST_F(Navigation, TheTabKeyGoesToTheWindow)
{
    QTest::keyClick(&canvas, Qt::Key_Tab);
    QTest::keyClick(&workspace, Qt::Key_Backtab);
    EXPECT_EQ(window.tabPresses, (QList{false, true}));
}

TEST_F(Navigation, ANewImageIsFittedAndCentredOnceItCanBeSeen)
{
    open(plainPicture(500, 250));
    EXPECT_EQ(canvas.size(), QSize(400, 300));
    // A new image takes 85% of the viewport: 400 * 0.85 / 500 is zoom 0.68, hence 340 x 170 with
    // margins of 30 and 65.
    EXPECT_EQ(canvas.imageRect(), QRect(30, 65, 340, 170));
    view.fitImageOnScreenSlot();
    EXPECT_EQ(canvas.imageRect(), QRect(0, 50, 400, 200));

    view.hide();
    open(plainPicture(100, 510));
    // While hidden, the view keeps the earlier 400 / 500. Once shown it fits the height: 300 *
    // 0.85 / 510 = 0.5.
    EXPECT_DOUBLE_EQ(view.zoom(), 0.8);
    view.show();
    EXPECT_DOUBLE_EQ(view.zoom(), 0.5);
}

TEST_F(Navigation, TheZoomStaysPositiveAndAtMostSixteen)
{
    open();
    QSignalSpy zooms(&view, &ImageView::zoomChanged);
    // 20 is cut to 16, and the other three leave 16 in place, yet each call still emits
    // zoomChanged.
    for (const double factor : {20.0, 0.0, -1.0, qQNaN()}) {
        view.zoomToSlot(factor);
        EXPECT_EQ(view.zoom(), 16);
    }
    EXPECT_EQ(zooms.count(), 4);
}

TEST_F(Navigation, ZoomingKeepsTheMiddleOfTheView)
{
    open(plainPicture(1000, 800));
    view.zoomTo100PercentSlot();
    expectInViewAt(middle, {500, 400});
    view.centreViewportOnSlot({300, 520});
    view.zoomInSlot();
    expectInViewAt(middle, {300, 520});
    view.zoomOutSlot();
    expectInViewAt(middle, {300, 520});

    view.minCheckedMoveImageViewportToSlot({10, 10, 4, 200});
    EXPECT_DOUBLE_EQ(view.zoom(), 1.25) << "too thin for a band, so it counts as a click";
    expectInViewAt(middle, {300, 520});
}

TEST_F(Navigation, ARectangleFillsTheViewAndIsReported)
{
    open(plainPicture(1000, 800));
    GRectF reported;
    QObject::connect(&view, &ImageView::sayViewportRectChanged, [&](const GRectF& rect) { reported = rect; });

    // The width allows zoom 400 / 100 = 4, the height 300 / 25 = 12, and the smaller wins. The
    // view then shows 100 x 75 around the same centre, so its top is 112.5 - 37.5 = 75.
    view.moveImageViewportToSlot({600, 100, 100, 25});
    view.moveImageViewportToSlot({0, 0, 10, 10}); // Too early: the first has not been laid out.
    settle();
    EXPECT_EQ(reported, GRectF(600, 75, 100, 75));

    // The shift is in screen pixels, so at zoom 4 it moves the rectangle by 10 and -5.
    view.panImageViewportSlot({40, -20});
    EXPECT_EQ(reported, GRectF(610, 70, 100, 75));
    view.moveImageViewportToSlot({20, 30, -1, -1});
    EXPECT_EQ(reported, GRectF(20, 30, 100, 75));

    view.moveImageViewportToSlot({100, 100, 200, 0});
    settle();
    EXPECT_EQ(view.zoom(), 2);

    view.fitImageOnScreenSlot();
    settle();
    EXPECT_EQ(reported, GRectF());
}

TEST_F(Navigation, ZoomingToAPointKeepsItInPlaceEvenInACentredImage)
{
    open(plainPicture(380, 280));
    view.zoomTo100PercentSlot();
    settle();
    view.moveImageViewportToSlot({200, 100, 0, 0});
    settle();
    EXPECT_EQ(view.zoom(), 1.25);
    // At 100% the margins are 10 on each side, so the point already stood at (210, 110) before the
    // zoom.
    expectInViewAt({210, 110}, {200, 100});
}

} // namespace
