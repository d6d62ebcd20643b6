#include "app/harness/Processes.h"
#include "app/harness/ScriptedCommand.h"
#include "app/harness/SettingsFile.h"
#include "app/view/ViewFixture.h"
#include "document/commands/PxCmdRedo.h"
#include "document/commands/PxCmdUndo.h"
#include "view/Picture.h"

#include <QAction>
#include <QRandomGenerator>
#include <QScreen>

#include <cstdio>

namespace {

QImage noise(QSize size, QImage::Format format, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, format);
    random.fillRange(reinterpret_cast<quint32*>(image.bits()), image.sizeInBytes() / 4);
    for (int i = 0; image.depth() <= 8 && i < 1 << image.depth(); ++i)
        image.setColor(i, random.generate());
    return image;
}

int largestDifference(QRgb a, QRgb b)
{
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(Picture, EachDevicePixelShowsTheLayersOfThePixelUnderItsCentre)
{
    const QSize size(45, 37);
    const Picture picture{noise(size, QImage::Format_ARGB32, 1), noise(size, QImage::Format_Indexed8, 2),
                          noise(size, QImage::Format_Mono, 3)};
    QImage flat(size, QImage::Format_RGB32);
    flat.fill(Qt::yellow);
    for (const QImage& layer : {picture.colours, picture.overlay, picture.highlight})
        QPainter(&flat).drawImage(0, 0, layer.convertToFormat(QImage::Format_ARGB32));

    for (const double scale : {0.31, 1.0, 1.37, 16.0}) {
        const QPoint origin(-3, -2);
        QImage device((QSizeF(size) * scale).toSize() - QSize(4, 3), QImage::Format_RGB32);
        QPainter painter(&device);
        const QTransform toDevice(scale, 0, 0, scale, origin.x(), origin.y());
        const QRect hole(3, 2, 4, 5);
        for (const QRect& part : QRegion(device.rect()) - hole)
            paintPicture(painter, picture, toDevice, part, Qt::yellow);
        paintPicture(painter, picture, toDevice, hole, Qt::yellow);

        int worst = 0;
        for (int y = 0; y < device.height(); ++y) {
            for (int x = 0; x < device.width(); ++x) {
                const QPoint source = pixelAt((QPointF(x + 0.5, y + 0.5) - origin) / scale);
                worst = std::max(worst, largestDifference(device.pixel(x, y), flat.pixel(source)));
            }
        }
        EXPECT_LE(worst, 3) << "at scale " << scale;
    }
}

TEST(Picture, ALargeAreaIsPaintedAsItsPiecesWouldBe)
{
    // Enough pixels sampled that the bands are built side by side; its colours are partly transparent.
    const QSize size(1203, 901);
    const Picture picture{noise(size, QImage::Format_ARGB32, 5), noise(size, QImage::Format_Indexed8, 6),
                          noise(size, QImage::Format_Mono, 7)};
    for (const double scale : {1.0, 0.77, 1.5}) {
        SCOPED_TRACE(scale);
        // Wider and taller than the picture at some scales, and no whole number of bands high.
        const QSize deviceSize(1150, 853);
        const QTransform toDevice(scale, 0, 0, scale, -7, -5);
        const auto painted = [&](int pieceWidth) {
            QImage device(deviceSize, QImage::Format_RGB32);
            QPainter painter(&device);
            for (int x = 0; x < deviceSize.width(); x += pieceWidth)
                paintPicture(painter, picture, toDevice,
                             QRect(x, 0, pieceWidth, deviceSize.height()) & device.rect(), Qt::yellow);
            return device;
        };
        const QImage whole = painted(deviceSize.width());
        const QImage inPieces = painted(50);
        EXPECT_TRUE(whole == inPieces);
    }
}

// A band of a large repaint that finds no room must not be written through a null image: the window would
// die with its document. What could not be built shows the backdrop, never what was there before; so for a
// band sampled from the picture, and for one enlarged from it at 200 %.
TEST(Picture, ABandThatFindsNoRoomShowsTheBackdrop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each band of this width is larger than the room left, and is asked of the system on its own.
    const QSize size(4000, 200);
    for (const int zoom : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        const auto paintShortOfMemory = [&] {
            const Picture picture{
                noise(size / zoom, QImage::Format_ARGB32, 9).convertToFormat(QImage::Format_RGB32)};
            QImage device(size, QImage::Format_RGB32);
            device.fill(Qt::red);
            {
                QPainter painter(&device);
                harness::capAddressSpace(rlim_t(200) << 10);
                paintPicture(painter, picture, QTransform::fromScale(zoom, zoom), device.rect(), Qt::yellow);
            }
            int stale = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb shown = device.pixel(x, y);
                    stale += shown != QColor(Qt::yellow).rgb() &&
                             shown != picture.colours.pixel(x / zoom, y / zoom);
                }
            }
            std::fprintf(stderr, "%d stale\n", stale);
            std::_Exit(0);
        };
        EXPECT_EXIT(paintShortOfMemory(), testing::ExitedWithCode(0), "^0 stale\n$");
    }
}

class CanvasPainting : public ViewFixture {
protected:
    QColor shownAt(QPoint position)
    {
        return canvas.grab({position, QSize(1, 1)}).toImage().pixelColor(0, 0);
    }

    /// What the repaints so far have left on the screen must be what one whole repaint gives.
    void expectNothingStale(const char* after)
    {
        settle();
        const auto onScreen = [this] { return view.screen()->grabWindow(view.winId()).toImage(); };
        const QImage piecemeal = onScreen();
        ASSERT_FALSE(piecemeal.isNull());
        canvas.repaint();
        const QImage whole = onScreen();
        int stale = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x)
                stale += largestDifference(piecemeal.pixel(x, y), whole.pixel(x, y)) > antialiasingSlack;
        }
        EXPECT_EQ(stale, 0) << "after " << after;
    }

    /// A curve that is cut by the edge of a repaint is smoothed a little differently.
    static constexpr int antialiasingSlack = 24;
    const QColor ground{40, 70, 190};
    const QColor margin = canvas.palette().color(QPalette::Window);
};

TEST_F(CanvasPainting, EachTabShowsItsOwnPicture)
{
    QImage picture = harness::discPicture();
    picture.setPixel(50, 2, 0);
    openAnalysed(picture);
    maskDisc();
    cutOut();

    const QColor masked = shownAt(at(5, 5));
    EXPECT_GT(masked.red(), ground.red() + 90);
    EXPECT_EQ(shownAt(canvas.imageRect().bottomRight() + QPoint(1, 0)), margin);

    view.sourceAction()->trigger();
    EXPECT_EQ(shownAt(at(5, 5)), ground);
    EXPECT_EQ(shownAt(at(50.5, 2.5)), margin);

    view.cutoutAction()->trigger();
    EXPECT_EQ(shownAt(at(5, 5)), Qt::yellow);
    EXPECT_EQ(shownAt(at(48, 32)), picture.pixelColor(48, 32));

    model().closeImage();
    EXPECT_EQ(shownAt({200, 150}), margin);
}

// As a persistent widget's: a canvas that keeps the background that it read leaves the settings file as it
// is.
// Fitted into the view, such a picture is far thinner than a screen pixel; it is drawn a pixel across, at the
// length that the zoom gives it, in each tab.
TEST_F(CanvasPainting, APictureThinnerThanAPixelIsDrawnAPixelAcross)
{
    for (const QSize size : {QSize(20000, 3), QSize(3, 20000)}) {
        open(plainPicture(size.width(), size.height()));
        cutOut();
        const QSizeF scaled = QSizeF(size) * canvas.zoomFactor();
        ASSERT_LT(std::min(scaled.width(), scaled.height()), 0.5) << "fitted";
        const int length = int(std::max(scaled.width(), scaled.height()));
        for (QAction* tab : {view.sourceAction(), view.workspaceAction(), view.cutoutAction()}) {
            tab->trigger();
            const QImage shown = canvas.grab().toImage();
            QRect drawn;
            int pictureColoured = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    if (shown.pixelColor(x, y) != margin)
                        drawn |= QRect(x, y, 1, 1);
                    pictureColoured += shown.pixelColor(x, y) == QColor(Qt::darkCyan);
                }
            }
            const QSize across = size.width() > size.height() ? drawn.size() : drawn.size().transposed();
            const QString where =
                QString("%1 of %2 x %3").arg(tab->text()).arg(size.width()).arg(size.height());
            EXPECT_EQ(across.width(), length) << qPrintable(where);
            EXPECT_EQ(across.height(), 1) << qPrintable(where);
            if (tab == view.sourceAction()) {
                EXPECT_EQ(pictureColoured, length);
            }
        }
    }
}

TEST_F(CanvasPainting, AKeptBackgroundLeavesTheSettingsFileAsItIs)
{
    {
        const WkZoomWidget stored;
    }
    const QByteArray asLeft = harness::markSettingsFile();
    ASSERT_TRUE(asLeft.contains("backgroundColour_="));
    {
        const WkZoomWidget kept;
    }
    EXPECT_EQ(harness::settingsFileBytes().toStdString(), asLeft.toStdString());
}

TEST_F(CanvasPainting, TheCheckerKeepsItsScreenSizeBehindTheCutout)
{
    QImage checker(2, 1, QImage::Format_RGB32);
    checker.setPixel(0, 0, qRgb(0, 0, 0));
    checker.setPixel(1, 0, qRgb(255, 255, 255));
    window.background = QBrush(QPixmap::fromImage(checker));
    QImage clear(50, 50, QImage::Format_ARGB32);
    clear.fill(0);
    open(clear);
    view.zoomToSlot(4);
    view.cutoutAction()->trigger();

    const QImage row = canvas.grab({201, 150, 4, 1}).toImage();
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(row.pixel(x * row.width() / 4, 0), checker.pixel((x + 1) % 2, 0)) << x;
}

TEST_F(CanvasPainting, APatchPreviewShowsInsideThePatchUntilTheNextPress)
{
    openAnalysed(harness::discPicture(), 2);
    maskDisc();
    WkRegion* patch = addPolyPatch({{2, 2}, {28, 2}, {2, 60}});
    cutOut();
    const QColor masked = shownAt(at(6, 10));

    model().setTestRenderRect({0, 0});
    model().testRenderRect()->moveCornerTo({30, 62});
    EXPECT_EQ(shownAt(at(24, 54)), Qt::yellow) << "without a patch the whole rectangle previews";

    emit model().patchPreviewAvailable(patch);
    EXPECT_EQ(shownAt(at(6, 10)), Qt::yellow);
    EXPECT_EQ(shownAt(at(24, 54)), masked);

    tool.installSlot();
    sendMouse(QEvent::MouseButtonPress, at(80, 10));
    EXPECT_EQ(shownAt(at(6, 10)), masked);
    EXPECT_EQ(model().testRenderRect(), nullptr);
}

TEST_F(CanvasPainting, APreviewGoesWhenItsMasksOrItsPatchDo)
{
    openAnalysed(harness::discPicture(), 2);
    maskDisc();
    cutOut();
    const QColor masked = shownAt(at(6, 10));
    const auto showPreview = [this](WkRegion* patch) {
        model().setTestRenderRect({0, 0});
        model().testRenderRect()->moveCornerTo({30, 62});
        if (patch)
            emit model().patchPreviewAvailable(patch);
        settle();
        return shownAt(at(6, 10)) == Qt::yellow;
    };

    WkRegion* patch = addPolyPatch({{2, 2}, {28, 2}, {2, 60}});
    paint(PxStComplex, {4, 30}, {10, 30});
    for (WkRegion* previewed : {patch, static_cast<WkRegion*>(nullptr)}) {
        SCOPED_TRACE(previewed ? "a patch's preview" : "a rectangle's preview");
        ASSERT_TRUE(showPreview(previewed));
        run(new PxCmdUndo(&model()));
        settle();
        EXPECT_EQ(shownAt(at(6, 10)), masked);
        EXPECT_EQ(model().testRenderRect(), nullptr);
        run(new PxCmdRedo(&model()));
    }

    ASSERT_TRUE(showPreview(patch));
    model().removeRegion(patch);
    waitUntilIdle();
    settle();
    EXPECT_EQ(shownAt(at(6, 10)), masked) << "nor does its rectangle stay";
    EXPECT_EQ(model().testRenderRect(), nullptr);
}

TEST_F(CanvasPainting, TheFootprintIsWhatAClickWouldPaint)
{
    open(plainPicture(40, 30));
    view.zoomToSlot(10);
    tool.isBrush = true;
    tool.installSlot();
    host().size = BrushingTool::brushSize();
    sendMouse(QEvent::MouseMove, at(20.3, 14.8));
    const QImage shown = canvas.grab().toImage().scaled(canvas.size());

    Brushing dab{QColor(Qt::green)};
    dab.beginStroke({20.3, 14.8});
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // A pixel's four corners cannot all lie under the ring or the centre mark.
            int tinted = 0;
            for (const QPoint corner : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 9), QPoint(9, 9)})
                tinted += std::abs(qRed(shown.pixel(at(x, y) + corner)) - 45) <= 1;
            EXPECT_EQ(tinted >= 2, dab.mask().pixelIndex(x, y) == 1) << x << ", " << y;
        }
    }
}

// A stroke stops at the picture's edge, and so does the footprint that shows what it would paint: at a
// corner, the footprint's cells past the edge were tinted on the margin as if the click would paint there.
TEST_F(CanvasPainting, TheFootprintStopsAtThePicturesEdge)
{
    open(plainPicture(20, 14));
    view.zoomToSlot(10);
    tool.isBrush = true;
    tool.installSlot();
    host().size = BrushingTool::brushSize();
    for (const QPointF centre : {QPointF(19.4, 13.3), QPointF(0.6, 0.2)}) {
        SCOPED_TRACE(testing::Message() << centre.x() << ", " << centre.y());
        sendMouse(QEvent::MouseMove, at(centre.x(), centre.y()));
        const QImage shown = canvas.grab().toImage().scaled(canvas.size());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&canvas, &leave);
        settle();
        const QImage plain = canvas.grab().toImage().scaled(canvas.size());
        ASSERT_TRUE(QRect(QPoint(), canvas.size()).contains(QRect(at(-5, -5), at(25, 19))));
        // The footprint's tint over what is shown without it; the ring and the centre mark are opaque or
        // of another colour.
        const auto tinted = [&](QPoint position) {
            const QColor under = plain.pixelColor(position);
            const QColor over = shown.pixelColor(position);
            const auto mixed = [](int below) { return (below * (255 - 45) + 255 * 45 + 127) / 255; };
            return std::abs(over.red() - mixed(under.red())) <= 2 &&
                   std::abs(over.green() - under.green() * (255 - 45) / 255) <= 2 &&
                   std::abs(over.blue() - mixed(under.blue())) <= 2;
        };
        Brushing dab{QColor(Qt::green)};
        dab.beginStroke(centre);
        for (int y = -5; y < 19; ++y) {
            for (int x = -5; x < 25; ++x) {
                int corners = 0;
                for (const QPoint corner : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 9), QPoint(9, 9)})
                    corners += tinted(at(x, y) + corner);
                const bool painted = QRect(0, 0, 20, 14).contains(x, y) && dab.mask().pixelIndex(x, y) == 1;
                EXPECT_EQ(corners >= 2, painted) << x << ", " << y;
            }
        }
    }
}

TEST_F(CanvasPainting, ADirtyAreaIsRepaintedWithItsHintsMarginAndNoMore)
{
    struct PaintWatcher : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
        QRegion painted;
    } watcher;
    open(plainPicture(100, 100));
    view.zoomToSlot(2);
    settle();
    canvas.installEventFilter(&watcher);

    for (const auto& [hint, growth] :
         {std::pair{DirtyHint::Exact, 0}, {DirtyHint::Edit, 2}, {DirtyHint::Outline, 5}}) {
        watcher.painted = {};
        emit model().rectDirty({5, 5, 10, 10}, hint);
        settle();
        EXPECT_EQ(watcher.painted.boundingRect(),
                  QRect(110, 60, 20, 20).adjusted(-growth, -growth, growth, growth));
    }
}

TEST_F(CanvasPainting, PartialRepaintsLeaveNothingStale)
{
    open(noise({403, 301}, QImage::Format_RGB32, 4), 4);
    tool.isBrush = true;
    tool.installSlot();
    for (const double zoom : {0.37, 1.13, 5.0}) {
        SCOPED_TRACE(zoom);
        view.zoomToSlot(zoom);
        settle();
        const QPoint middle = QPoint(200, 150) - canvas.pos();
        for (const QPoint step : {QPoint(0, 0), QPoint(3, 1), QPoint(-90, 40), QPoint(74, 55)}) {
            sendMouse(QEvent::MouseMove, middle + step);
            settle();
        }
        expectNothingStale("moving the brush");

        std::unique_ptr<WkBrushing> stroke(newStroke({190, 140}, {215, 160}));
        expectNothingStale("a stroke");
        view.panImageViewportSlot({17, -9});
        expectNothingStale("panning");
        stroke.reset();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&canvas, &leave);
        expectNothingStale("dropping the stroke and leaving");
    }
}

// A straight segment that is only shown follows the size of the brush, which will paint it, as it is told of
// a new size, and otherwise keeps its width until it moves, as under a pen whose pressure changes. The canvas
// is asked to repaint what it left each time.
TEST_F(CanvasPainting, AStraightSegmentLeavesNothingStaleAsTheBrushSizeChanges)
{
    open(plainPicture(40, 30));
    view.zoomToSlot(8);
    settle();
    struct Case {
        int size;
        bool shownFirst;
        bool told;
    };
    for (const auto& [size, shownFirst, told] : {Case{16, false, true},
                                                 {16, true, true},
                                                 {3, true, true},
                                                 {3, false, true},
                                                 {16, true, false},
                                                 {3, true, false}}) {
        SCOPED_TRACE(testing::Message()
                     << "to size " << size << (shownFirst ? ", shown first" : "") << (told ? ", told" : ""));
        host().size = 8;
        auto stroke = std::make_unique<WkBrushing>(Qt::green);
        stroke->brushing().beginStroke({8, 8});
        stroke->brushing().moveStrokeEnd({30, 20});
        if (shownFirst)
            settle();
        host().size = size;
        if (told)
            emit model().cursorChanged(nullptr);
        expectNothingStale("the size changed");
        // Halfway between the edges of the segment at the two sizes, beside its middle.
        const ImagePointF beside =
            ImagePointF(19, 14) + QPointF(-12, 22) / std::hypot(12, 22) * (8 + size) / 4;
        const bool shownThere = shownAt(at(beside.x(), beside.y())) == shownAt(at(19, 14));
        EXPECT_EQ(shownThere, told ? size > 8 : size < 8);
        stroke->brushing().moveStrokeEnd({24, 26});
        expectNothingStale("the next move");
        stroke->brushing().strokeTo({24, 26});
        expectNothingStale("the segment was painted");
        stroke.reset();
        expectNothingStale("the stroke went");
    }
}

// The masks end with the picture, although a working pixel of its last row or column may reach past it: a
// stroke there is not drawn on the margin, which only a repaint of the whole canvas would draw it on again.
TEST_F(CanvasPainting, AStrokeStopsAtThePicturesEdge)
{
    open(plainPicture(41, 31), 2);
    view.zoomToSlot(6);
    host().size = 6;
    const QRect image = canvas.imageRect();
    ASSERT_TRUE(QRect(QPoint(), canvas.size()).contains(image.adjusted(-12, -12, 12, 12)));
    const QRect below(image.left(), image.bottom() + 1, image.width(), 12);
    const QRect right(image.right() + 1, image.top(), 12, image.height());
    const auto expectOnlyThePicture = [&](const char* after) {
        // One at a time: together they would be repainted as the rectangle that spans both, and the picture.
        for (const QRect& side : {below, right}) {
            settle();
            canvas.update(side);
        }
        expectNothingStale(after);
        const QImage whole = canvas.grab().toImage();
        EXPECT_EQ(whole.pixelColor(below.topLeft() + QPoint(60, 2)), margin) << after;
        EXPECT_EQ(whole.pixelColor(right.topLeft() + QPoint(2, 60)), margin) << after;
    };

    auto stroke = std::make_unique<WkBrushing>(Qt::green);
    stroke->brushing().beginStroke({4, 31});
    stroke->brushing().strokeTo({41, 31});
    stroke->brushing().strokeTo({41, 10});
    ASSERT_EQ(stroke->brushing().mask().pixelIndex(12, 15), 1) << "the mask reaches past the picture";
    expectOnlyThePicture("a stroke along the edges");
    stroke->brushing().moveStrokeEnd({4, 31});
    expectOnlyThePicture("a straight segment along the bottom");
}

TEST_F(CanvasPainting, AnOutlineSqueezedToALineOrAPointLeavesNothingBehind)
{
    // As the Select Tool drags a corner, with a repaint after each move.
    const auto dragCorner = [this](ArrowTarget& patch, int corner, QList<ImagePointF> path) {
        ShapeHit hit{.kind = ShapeHit::Kind::Vertex, .index = corner, .point = path.first()};
        patch.shape()->startDrag(hit, path.takeFirst());
        for (const ImagePointF& point : path) {
            patch.shape()->dragTo(hit, point);
            expectNothingStale("a move");
        }
        ASSERT_TRUE(patch.shape()->endDrag(hit, path.last()));
        patch.reshaped();
    };
    open(plainPicture(40, 30));
    view.zoomToSlot(8);
    tool.face = Shape::Face::Handles;
    tool.installSlot();

    // Flat along the picture's edge, then a point on it.
    dragCorner(*addRectPatch({30, 10, 10, 10}), 0, {{30, 10}, {40, 14}, {40, 20}});
    waitUntilIdle();
    expectNothingStale("the rectangle went");
    EXPECT_TRUE(model().regions().isEmpty()) << "it covers no pixel";

    // The outline that the engine traced stays until it traces the new shape, and this one it cannot.
    PolyRegion* polygon = addPolyPatch({{30, 10}, {42, -2}, {42, 6}});
    {
        const harness::QueueBlocker stalled;
        dragCorner(*polygon, 2, {{42, 6}, {42, -2}});
        dragCorner(*polygon, 0, {{30, 10}, {42, -2}});
    }
    waitUntilIdle();
    expectNothingStale("the polygon went");
    EXPECT_TRUE(model().regions().isEmpty());
}

} // namespace
