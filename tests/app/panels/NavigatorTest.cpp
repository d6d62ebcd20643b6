/*
 * Checks the navigator in two parts. The zoom tests use a NavigatorWindow and compare its spin
 * box, its slider and the zoom requests it emits. The thumbnail tests use a bare Navigator fed by
 * the model's image signal, grab it as an image and read pixels, or send it mouse events. Their
 * coordinates rest on the fixture's scale: four image pixels to one widget pixel, with the picture
 * 25 pixels down.
 */
#include "Controls.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/Processes.h"
#include "panels/NavigatorWindow.h"

#include <QDoubleSpinBox>
#include <QSignalSpy>

#include <cstdio>
#include <cstdlib>

using namespace controls;

namespace {

// The members are initialised in the order declared: the references and the spy need panel_ to
// exist, so it must stay first.
class NavigatorZoom : public harness::DocumentFixture {
protected:
    NavigatorWindow panel_{nullptr, nullptr, "F6"};
    QDoubleSpinBox& box_ = first<QDoubleSpinBox>(panel_);
    QSlider& slider_ = first<QSlider>(panel_);
    QSignalSpy requests_{&panel_, &NavigatorWindow::requestZoomTo};
};

// The slider is logarithmic: the zoom is 16 to the power value / 25. So -25 gives 6.25 %, and 1
// gives 111.73 %. The other way, 800 % lies at 18.75 and the slider shows 19.
TEST_F(NavigatorZoom, BoxAndSliderFollowEachOtherWithOneRequestAChange)
{
    for (const auto& [value, percent] : {std::pair{-25, 6.25}, {0, 100}, {1, 111.73}, {25, 1600}}) {
        slider_.setValue(value);
        EXPECT_EQ(box_.value(), percent);
        EXPECT_EQ(requests_.takeFirst(), QVariantList{percent / 100});
    }
    for (const auto& [value, percent] : {std::pair{-6, 50.0}, {6, 200}, {19, 800}}) {
        box_.setValue(percent);
        EXPECT_EQ(slider_.value(), value);
        // The request carries the box's exact 50 %, although slider position -6 stands for about
        // 51.4 %. The rounded slider must not write back into the box.
        EXPECT_EQ(requests_.takeFirst(), QVariantList{percent / 100});
    }
    EXPECT_TRUE(requests_.isEmpty());
}

// A step multiplies or divides by 1.25 and is held between 0.0625 and 16. From 15 the first step
// would give 18.75 and stops at 16; the second requests nothing; zooming out gives 16 / 1.25 =
// 12.8. From 0.07 a step out would give 0.056 and stops at 0.0625.
TEST_F(NavigatorZoom, StepsStopAtTheEndsAndSayTheyDo)
{
    const QSignalSpy canZoomIn(&panel_, &NavigatorWindow::zoomInEnabled);
    const QSignalSpy canZoomOut(&panel_, &NavigatorWindow::zoomOutEnabled);
    panel_.setRectSlot({}, 15);
    panel_.zoomInSlot();
    panel_.zoomInSlot();
    panel_.zoomOutSlot();
    panel_.setRectSlot({}, 0.07);
    panel_.zoomOutSlot();
    panel_.zoomOutSlot();
    // Already at the lower end, so a still smaller zoom must not announce the disabled state
    // again.
    panel_.setRectSlot({}, 0.01);

    EXPECT_EQ(requests_, (QList<QVariantList>{{16.0}, {12.8}, {0.0625}}));
    EXPECT_EQ(canZoomIn, (QList<QVariantList>{{false}, {true}}));
    EXPECT_EQ(canZoomOut, QList<QVariantList>{{false}});
}

/// A picture of 400 x 200 at a quarter of its size, 25 pixels below the widget's top.
class NavigatorThumbnail : public harness::DocumentFixture {
protected:
    NavigatorThumbnail()
    {
        // Connected before openPlain(), so that the first picture already reaches the navigator.
        QObject::connect(&model(), &WkModel::tellImageChanged, &navigator_, &Navigator::updateImage);
        navigator_.resize(100, 100);
        openPlain(Qt::blue);
    }

    void openPlain(const QColor& colour, QSize size = {400, 200})
    {
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(colour);
        open(picture);
    }

    // Paints the widget afresh on each call, so it shows the present state without the widget
    // being on screen.
    QColor colourAt(int x, int y) { return navigator_.grab().toImage().pixelColor(x, y); }

    Navigator navigator_;
};

TEST_F(NavigatorThumbnail, ShowsTheCurrentImageTheBoxAndTheActivePatch)
{
    EXPECT_EQ(colourAt(50, 50), Qt::blue);
    EXPECT_NE(colourAt(50, 20), Qt::blue);
    EXPECT_GT(colourAt(50, 25).red(), 200);

    // Image position 42 falls at 42 / 4 = 10.5 across, so the box's left edge is read at x = 10.
    // The patch at 242 falls at 60.5 and is read at x = 60.
    navigator_.setRect({42, 42, 100, 100});
    addRectPatch({242, 42, 100, 100});
    EXPECT_EQ(colourAt(50, 25), Qt::blue);
    EXPECT_GT(colourAt(10, 50).red(), 200);
    EXPECT_GT(colourAt(60, 50).green(), 200);

    openPlain(Qt::green);
    EXPECT_EQ(colourAt(50, 50), Qt::green);
    openPlain(Qt::cyan, {2000, 100});
    EXPECT_EQ(colourAt(50, 50), Qt::cyan);
    model().closeImage();
    EXPECT_EQ(colourAt(50, 50), colourAt(50, 5));
}

// Reduced to the thumbnail's width, such a picture is thinner than a pixel: it shows a pixel across, and no
// words of lack of memory.
TEST_F(NavigatorThumbnail, APictureThinnerThanAPixelShowsAPixelAcross)
{
    const QColor text = navigator_.palette().color(QPalette::WindowText);
    for (const QSize size : {QSize(20000, 3), QSize(3, 20000)}) {
        openPlain(Qt::cyan, size);
        // A tiny box covers few pixels of the line, which is why 95 of its 100 pixels are enough
        // below.
        navigator_.setRect({0, 0, 1, 1});
        const QImage shown = navigator_.grab().toImage();
        int cyan = 0;
        int words = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                cyan += shown.pixelColor(x, y) == Qt::cyan;
                // A pixel in the text colour would mean that a message was drawn in place of the
                // picture.
                words += shown.pixelColor(x, y) == text;
            }
        }
        EXPECT_GE(cyan, 95) << size.width() << " x " << size.height();
        EXPECT_LE(cyan, 100) << size.width() << " x " << size.height();
        EXPECT_EQ(words, 0) << size.width() << " x " << size.height();
    }
}

TEST_F(NavigatorThumbnail, AThumbnailThatFindsNoRoomSaysSoAndComesOnceThereIsRoom)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The picture is first reduced to 1600 x 800, which the room left cannot hold.
    openPlain(Qt::blue, {4000, 2000});
    const QColor text = navigator_.palette().color(QPalette::WindowText);
    const auto countText = [&](const QImage& shown) {
        int count = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                count += shown.pixelColor(x, y) == text;
        }
        return count;
    };
    const harness::OneArenaInFreshChildren oneArena;
    const auto shortOfRoom = [&] {
        // At four bytes a pixel 1600 x 800 takes 5,120,000 bytes, more than the 3,145,728 given
        // here.
        harness::capAddressSpace(rlim_t(3) << 20);
        const QImage shown = navigator_.grab().toImage();
        harness::liftAddressSpaceCap();
        const QImage later = navigator_.grab().toImage();
        std::fprintf(stderr, "%s, then %s\n", countText(shown) > 0 ? "told" : "untold",
                     later.pixelColor(50, 50) == Qt::blue && countText(later) == 0 ? "shown" : "not shown");
        // Ends the child at once without running destructors. The parent judges it by its exit
        // code and by stderr, which must hold exactly the one line printed above.
        std::_Exit(0);
    };
    EXPECT_EXIT(shortOfRoom(), testing::ExitedWithCode(0), "^told, then shown\n$");
}

TEST_F(NavigatorThumbnail, APressOutsideTheBoxCentresItAndADragGoesOnFromThere)
{
    // On the widget this box spans 0 to 25 across and 25 to 50 down, so the click at (10, 35)
    // falls inside and must not centre it.
    navigator_.setRect({0, 0, 100, 100});
    navigator_.grab();
    // Moves the box as the window would. The drag must start from this new place, not from where
    // the box was when the button went down.
    QObject::connect(&navigator_, &Navigator::rectCenterChanged, [this](QPoint centre) {
        navigator_.setRect({centre - QPointF(50, 50), QSizeF(100, 100)});
    });
    const QSignalSpy centred(&navigator_, &Navigator::rectCenterChanged);
    const QSignalSpy dragged(&navigator_, &Navigator::rectChanged);

    QTest::mouseClick(&navigator_, Qt::LeftButton, {}, {10, 35});
    EXPECT_TRUE(centred.isEmpty());
    QTest::mousePress(&navigator_, Qt::LeftButton, {}, {50, 50});
    QTest::mouseMove(&navigator_, {60, 45});
    QTest::mouseRelease(&navigator_, Qt::LeftButton, {}, {60, 45});
    // The press at (50, 50) is image point (50 * 4, (50 - 25) * 4) = (200, 100), which puts the
    // box at (150, 50). Dragging by (10, -5) adds (40, -20), giving (190, 30).
    EXPECT_EQ(centred, QList<QVariantList>{{QPoint(200, 100)}});
    EXPECT_EQ(dragged, QList<QVariantList>{{QRectF(190, 30, -1, -1)}});

    model().closeImage();
    QTest::mouseClick(&navigator_, Qt::LeftButton, {}, {90, 30});
    EXPECT_EQ(centred.size(), 1);
}

TEST_F(NavigatorThumbnail, ItsHeightFollowsTheImagesProportions)
{
    // At width 100 the 2:1 picture needs 50 pixels, below the least height of 80. At width 200 it
    // needs 100.
    EXPECT_EQ(navigator_.sizeHint(), QSize(80, 80));
    navigator_.resize(200, 80);
    EXPECT_EQ(navigator_.sizeHint(), QSize(80, 100));
}

} // namespace
