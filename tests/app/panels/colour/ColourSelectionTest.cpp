/*
 * Drives the colour display with mouse events sent to the panel's window, and compares the
 * selection it publishes with the expected area of channel values. Both highlight signals, the
 * list of bits from the histogram and the lookup image from the map, are turned into one region of
 * 256 by 256 values, so the same checks serve both views. Mouse points are in display pixels, with
 * y downwards, while regions are in channel values, where y is the value on the vertical axis.
 */
#include "app/panels/colour/ColourFixture.h"
#include "panels/colour/CWSMouseEventFilter.h"

#include <QSlider>

using namespace Nb::colour;

namespace {

// Both ends are included. The default height is the full range, which is what a histogram
// selection fills, as it does not depend on a vertical value.
QRegion values(int left, int right, int bottom = 0, int top = 255)
{
    return QRect(QPoint(left, bottom), QPoint(right, top));
}

/// Equal areas may be cut into rectangles differently, which `QRegion`'s own comparison minds.
bool sameArea(const QRegion& a, const QRegion& b)
{
    return a.xored(b).isEmpty();
}

/// Works the display with a mouse, and keeps what it last published. Points are the display's own.
class ColourSelection : public ColourFixture {
protected:
    ColourSelection()
    {
        QObject::connect(
            &display,
            qOverload<const std::vector<bool>&, channel, PxPixelStatus>(&ColourDisplay::highlightChanged),
            &listener_,
            [this](const std::vector<bool>& bits) { record([&](int x, int) { return bits[x]; }); });
        // Here a value pair is selected where the lookup image holds index 1, with the horizontal
        // value as x and the vertical value as y.
        QObject::connect(&display,
                         qOverload<QImage, channel, channel, PxPixelStatus>(&ColourDisplay::highlightChanged),
                         &listener_, [this](const QImage& lookup) {
                             record([&](int x, int y) { return lookup.pixelIndex(x, y) == 1; });
                         });
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    void press(QPoint point, Qt::MouseButton which = Qt::LeftButton)
    {
        send(QTest::MousePress, which, point);
    }
    void moveTo(QPoint point) { send(QTest::MouseMove, Qt::NoButton, point); }
    void release(QPoint point, Qt::MouseButton which = Qt::LeftButton)
    {
        send(QTest::MouseRelease, which, point);
    }

    // A path of one point is a click: it is pressed and released in the same place. The modifiers
    // are held for the whole path and dropped afterwards.
    void drag(const QList<QPoint>& path, Qt::KeyboardModifiers modifiers = {})
    {
        modifiers_ = modifiers;
        press(path.first());
        for (QPoint point : path.mid(1))
            moveTo(point);
        release(path.last());
        modifiers_ = {};
    }

    QRegion published;
    int emissions = 0;

private:
    void send(QTest::MouseAction action, Qt::MouseButton which, QPoint point)
    {
        // Sent to the window rather than to the display, so that a point beyond the display's edge
        // reaches whatever lies there in the panel.
        QTest::mouseEvent(action, panel.windowHandle(), which, modifiers_, display.mapTo(&panel, point));
    }

    // Joins neighbouring selected values of a row into one rectangle. The inner loop stops on an
    // unselected value or at 256, so the outer step skips nothing selected; an empty run adds
    // nothing.
    void record(auto isSelected)
    {
        ++emissions;
        published = {};
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const int start = x;
                while (x < 256 && isSelected(x, y))
                    ++x;
                published += QRect(start, y, x - start, 1);
            }
        }
    }

    Qt::KeyboardModifiers modifiers_;
    // Context object of both connections. It is destroyed before the panel in the base class, so
    // no signal from the panel's teardown can reach `record`.
    QObject listener_;
};

} // namespace

TEST_F(ColourSelection, DragsReplaceAddAndRemoveWholeBins)
{
    drag({{60, 10}, {20, 200}});
    // With 5 bits a bin is 8 values wide: 20 lies in 16 to 23 and 60 in 56 to 63, and dragging
    // leftwards makes no difference.
    EXPECT_PRED2(sameArea, published, values(16, 63));
    EXPECT_EQ(WkTool::currentTool(), tools->colourSampler);
    drag({{203, 10}, {400, 10}}, Qt::ShiftModifier);
    // Alt takes out the bin of 35, which is 32 to 39 and splits the first range. Shift with Alt
    // then adds the bin of 100.
    drag({{35, 10}}, Qt::AltModifier);
    drag({{100, 10}}, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_PRED2(sameArea, published, values(16, 31) + values(40, 63) + values(96, 103) + values(200, 255));

    drag({{130, 10}, {131, 50}});
    EXPECT_PRED2(sameArea, published, values(128, 135));
    // Values 130 to 133 share the bin 128 to 135, which is already selected, so adding it again
    // must publish nothing.
    emissions = 0;
    drag({{130, 10}, {131, 50}, {133, 90}}, Qt::ShiftModifier);
    EXPECT_EQ(emissions, 0);
}

TEST_F(ColourSelection, TheMapViewSelectsRectanglesAndShowsThemWhereTheyWereDrawn)
{
    button("colourMapMode_").click();
    drag({{20, 20}, {60, 100}});
    // The vertical value is 255 minus y: 20 gives 235, in bin 232 to 239, and 100 gives 155, in
    // bin 152 to 159.
    EXPECT_PRED2(sameArea, published, values(16, 63, 152, 239));
    const QImage shown = display.grab().toImage();
    // Row 60 stands for value 195, inside the selection. Row 195 is its mirror image, value 60,
    // and would be marked instead if the drawing were upside down.
    EXPECT_LT(qBlue(shown.pixel(40, 60)), 60);
    EXPECT_EQ(shown.pixel(40, 195), qRgb(240, 240, 240));

    // Choosing the mode that is already on keeps the selection; a real change of mode drops it.
    button("colourMapMode_").click();
    EXPECT_TRUE(panel.hasColourSelection());
    button("histogramMode_").click();
    EXPECT_FALSE(panel.hasColourSelection());
}

TEST_F(ColourSelection, CoarserBinsFollowOneOfTheirValuesAndBothSlidersMove)
{
    auto* own = panel.findChild<QSlider*>("colourBits_");
    auto* twin = tools->colourSampler->optionsWidget()->findChild<QSlider*>();
    drag({{12, 10}, {35, 10}});
    twin->setValue(8);
    EXPECT_EQ(own->value(), 8);
    EXPECT_PRED2(sameArea, published, values(8, 39));
    own->setValue(4);
    EXPECT_EQ(twin->value(), 4);
    // Bins of 16 now follow their lower halves. Of 0 to 15 just 8 to 15 was selected, so it drops
    // out; of 32 to 47 the part 32 to 39 was, so all of it is taken.
    EXPECT_PRED2(sameArea, published, values(16, 47));

    own->setValue(5);
    button("colourMapMode_").click();
    drag({{12, 10}, {35, 100}});
    own->setValue(4);
    // In the map the upper halves decide. The drag selected 8 to 39 by 152 to 247, so 0 to 15
    // comes in and 32 to 47 goes, while vertically 144 to 159 comes in and 240 to 255 goes.
    EXPECT_PRED2(sameArea, published, values(0, 31, 144, 239));
}

TEST_F(ColourSelection, ASweepSelectsFromItsEdge)
{
    drag({{-19, 100}, {50, 100}});
    EXPECT_PRED2(sameArea, published, values(0, 55));

    button("colourMapMode_").click();
    // A sweep from the left or right covers the full height, and one from the top or bottom the
    // full width. Ending at y = 100, value 155, it includes the whole bin 152 to 159.
    const std::pair<QPoint, QRegion> sweeps[] = {{{-5, 100}, values(0, 55)},
                                                 {{256, 100}, values(48, 255)},
                                                 {{100, -1}, values(0, 255, 152, 255)},
                                                 {{100, 260}, values(0, 255, 0, 159)}};
    for (const auto& [start, expected] : sweeps) {
        drag({start, {50, 100}});
        EXPECT_PRED2(sameArea, published, expected) << start.x() << ", " << start.y();
    }
}

TEST_F(ColourSelection, ASweepEndsWhereverItIsReleasedOrInterrupted)
{
    // Going back into the band before the release leaves the 0 to 55 reached inside. The click
    // that follows adds a single bin, which shows that the sweep is over.
    drag({{-5, 100}, {50, 100}, {-10, 100}});
    drag({{203, 100}}, Qt::ShiftModifier);
    EXPECT_PRED2(sameArea, published, values(0, 55) + values(200, 207));

    press({-5, 100});
    moveTo({90, 100});
    // Another button pressed in mid-sweep must neither lose the selection up to 95 nor keep the
    // next sweep from starting at its own edge.
    press({90, 100}, Qt::MiddleButton);
    release({90, 100}, Qt::MiddleButton);
    release({90, 100});
    drag({{256, 100}, {243, 100}}, Qt::ShiftModifier);
    EXPECT_PRED2(sameArea, published, values(0, 95) + values(240, 255));
}

TEST_F(ColourSelection, TheBandsAreTwentyPixelsWideAndShowACross)
{
    const auto* filter = panel.findChild<CWSMouseEventFilter*>();
    const auto edgeAt = [&](QPoint point) { return filter->edgeAt(display.mapToGlobal(point)); };
    EXPECT_EQ(edgeAt({-20, 9}), ColourWorkSpace::noEdge);
    EXPECT_EQ(edgeAt({274, 9}), ColourWorkSpace::right);
    EXPECT_EQ(edgeAt({275, 9}), ColourWorkSpace::noEdge);
    EXPECT_EQ(edgeAt({9, -10}), ColourWorkSpace::noEdge) << "the histogram has no top band";

    const auto* axis = panel.findChild<QWidget*>("verticalAxis_");
    moveTo({-10, 100});
    EXPECT_EQ(axis->cursor().shape(), Qt::CrossCursor);
    // Leaving the band has to restore the arrow, or the cross would stay on the axis.
    moveTo({-20, 100});
    EXPECT_EQ(axis->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ColourSelection, TheSamplerPicksWithTheLeftButtonInsideThePicture)
{
    open(redAndBlue());
    chooseAxis("horizontalAxisChooser_", "Hue");
    const QRegion reds = values(0, 7), blues = values(168, 175);
    sample({5, 5});
    // Neither of these two samples may count: one uses the right button, and x = 64 is one past
    // the last column of the picture.
    sample({40, 5}, {}, Qt::RightButton);
    sample({64, 5});
    EXPECT_PRED2(sameArea, published, reds);
    sample({40, 5}, Qt::ShiftModifier);
    EXPECT_PRED2(sameArea, published, reds + blues);
    sample({5, 5}, Qt::AltModifier);
    EXPECT_PRED2(sameArea, published, blues);
    // Shift together with Control replaces the selection here: the blues are gone afterwards.
    sample({5, 5}, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_PRED2(sameArea, published, reds);

    button("colourMapMode_").click();
    sample({40, 5});
    // Pure blue has a lightness of 127 on the vertical axis, hence the bin 120 to 127.
    EXPECT_PRED2(sameArea, published, values(168, 175, 120, 127));
}

TEST_F(ColourSelection, TheContextMenuSetsTheBackground)
{
    // The second entry matches nothing in the menu, so the menu is dismissed and the background
    // from the first pass has to remain.
    for (const char* entry : {"Yellow background", "(dismissed)"}) {
        answerMenu(entry);
        QContextMenuEvent request(QContextMenuEvent::Mouse, {9, 9}, display.mapToGlobal(QPoint(9, 9)));
        QApplication::sendEvent(&display, &request);
        EXPECT_EQ(display.grab().toImage().pixel(9, 9), qRgb(255, 255, 224));
    }
}
