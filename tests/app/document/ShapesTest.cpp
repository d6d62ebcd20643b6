/*
 * Tests the polygon, rectangle and brush stroke shapes: picking, dragging, repainting, storing,
 * drawing and turning into masks. Shapes live in image coordinates while masks count working
 * pixels, which are the image's divided by the resolution given to open(), so many expected
 * numbers are halved or quartered. Picking depends on an earlier drawing, which sets the pick
 * distance. The mask tests compare what a maker yields on another thread with a bitmap drawn here,
 * and the last two tests check how a stroke's mask reaches the painter.
 */
#include "app/harness/DocumentFixture.h"

#include "document/WorkingResolution.h"
#include "document/shapes/ShapeGeometry.h"
#include "image/ImageDescriptors.h"

#include <QBitmap>
#include <QDataStream>
#include <QPaintEngine>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThreadPool>

#include <cmath>
#include <thread>

using Kind = ShapeHit::Kind;
using Face = Shape::Face;
using Openness = ov::Polygon::Openness;
using Snap = ov::Rectangle::Snap;

namespace {

// Gathers the model's repaint announcements in one rectangle. As that is a bounding rectangle, it
// also contains places between two announced ones; tests clear it before the step they look at.
class Shapes : public harness::DocumentFixture {
protected:
    Shapes()
    {
        QObject::connect(&model(), &WkModel::rectDirty, &listener_,
                         [this](const QRectF& rect) { dirty |= rect; });
    }

    QRectF dirty; ///< All that has been announced for repainting.

private:
    // Context of the connection. Declared after `dirty` and so destroyed before it, which cuts the
    // connection while the rectangle still exists.
    QObject listener_;
};

// Needs at least one vertex, since the first goes to the constructor and the rest are added in
// order.
std::unique_ptr<ov::Polygon> polygonOf(const QList<QPointF>& vertices, Openness openness)
{
    auto polygon = std::make_unique<ov::Polygon>(vertices.first(), openness);
    for (const QPointF& vertex : vertices.mid(1))
        polygon->addVertex(vertex);
    return polygon;
}

/// Draws as the canvas does at a zoom of 1, which also sets the pick distance to 2.5.
QImage drawn(const Shape& shape, Face face, Shape::UseColour useColour = Shape::UseColour::Painter)
{
    QImage canvas(128, 128, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be filled before anything is drawn or
    // read.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // Yellow marks what is drawn in the painter's colour, apart from a stroke's own colour.
    painter.setPen(QPen(Qt::yellow, 0));
    shape.draw(painter, canvas.rect(), face, useColour, 5);
    return canvas;
}

/// The pixels of a mask that are not 0, at their place in the working image.
QRegion coveredBy(const QImage& mask)
{
    // pixelIndex() needs an indexed image, so this takes one-bit and one-byte masks alike. The
    // mask's offset is added, so masks cut to different areas can be compared.
    QRegion region;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.pixelIndex(x, y) != 0)
                region += QRect(mask.offset() + QPoint(x, y), QSize(1, 1));
        }
    }
    return region;
}

// Writes and reads the variant in Qt 4.5's stream format. Both streams need the same version, or
// the reader would misinterpret the bytes.
QVariant throughStream(const QVariant& variant)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << variant;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    QVariant restored;
    in >> restored;
    return restored;
}

const QList<QPointF> Square{{10, 10}, {50, 10}, {50, 50}, {10, 50}};

/// The mask as the window's thread drew it on a bitmap, which only that thread may hold. On one thread: the
/// toolkit fills the spans of a large drawing side by side, and the spans of a one-bit image share bytes.
QImage bitmapMaskOf(const Shape& shape, const QPen& pen, const QBrush& brush)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int poolThreads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    // Puts the thread count back on every way out, the early return included, as the pool is
    // shared by the whole process.
    const auto restored = qScopeGuard([&] { pool.setMaxThreadCount(poolThreads); });

    const WkModel& model = *WkModel::theModel();
    // One pixel of margin around the shape, cut off at the working image's border. At resolution
    // 2, a shape over 0..30 by 20..40 covers 0..15 by 10..20, which gives columns 0..16 and rows
    // 9..21.
    const QRect area = coveringPixels(grownBy(rectToWorkingResolution(shape.boundingRect()), 1)) &
                       QRect(QPoint(), model.workingSize());
    if (area.isEmpty())
        return {};
    QBitmap bitmap(area.size());
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    // Translating before scaling makes the shift count in working pixels. With resolution 2 and
    // the area's top at 9, image row 20 lands in bitmap row 20 / 2 - 9 = 1.
    painter.translate(-area.topLeft());
    painter.scale(1.0 / model.resolution(), 1.0 / model.resolution());
    painter.setPen(pen);
    painter.setBrush(brush);
    shape.draw(painter, rectFromWorkingResolution(area), Face::Mask, Shape::UseColour::Painter, 0.0);
    // The painter has to let go of the bitmap before its contents are read.
    painter.end();
    QImage mask = unpackedMask(bitmap.toImage(), QRect(QPoint(), area.size()));
    mask.setOffset(area.topLeft());
    // A mask without any painted pixel counts as no mask.
    return coveredBy(mask).isEmpty() ? QImage() : mask;
}

/// Calls a maker on a thread of its own, as a patch's beginning does.
QImage madeElsewhere(const Shape::MaskMaker& maker)
{
    QImage made;
    // Joined at once, so the captured references outlive the thread and `made` is complete when it
    // is returned.
    std::thread([&] { made = maker(); }).join();
    return made;
}

/// Writes down each image that it is asked to draw, and draws nothing.
class ImageRecorder : public QPaintDevice {
public:
    struct Drawn {
        // Kept for comparing addresses; the recorder neither owns nor reads the pixels.
        const uchar* bits;
        QRectF target;
    };

    explicit ImageRecorder(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

    QList<Drawn> drawn;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt's fixed-point form of the ratio 1; a bare 1 would be read as a tiny fraction.
            return int(devicePixelRatioFScale());
        default:
            return 96;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Claims all features, so that QPainter passes images on instead of emulating an operation
        // with pictures of its own.
        explicit Engine(ImageRecorder& device) : QPaintEngine(AllFeatures), device_(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF& target, const QImage& image, const QRectF&,
                       Qt::ImageConversionFlags) override
        {
            device_.drawn.append({image.constBits(), target});
        }
        Type type() const override { return User; }

    private:
        ImageRecorder& device_;
    };

    QSize size_;
    // Mutable because paintEngine() is const but has to return a pointer that can be changed
    // through.
    mutable Engine engine_{*this};
};

/// A one-bit mask whose pixels are painted at random.
QImage noiseMask(QSize size, quint32 seed)
{
    QImage mask(size, QImage::Format_Mono);
    QRandomGenerator random(seed);
    // QImage aligns its rows to 32 bits, so each is a whole number of quint32: 403 pixels take 13
    // of them, or 52 bytes. The fixed seed yields the same pattern in each run.
    for (int y = 0; y < mask.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(mask.scanLine(y)), mask.bytesPerLine() / 4);
    return mask;
}

/// The plain way to show a stroke's mask: the part under `visible` copied, coloured with the painter's pen,
/// and drawn at its place.
void drawCopyOfPartInView(QPainter& painter, const Brushing& stroke, const ImageRectF& visible)
{
    const double divisor = WkModel::theModel()->resolution();
    painter.save();
    // From here on one painter unit is one working pixel, so the part can be placed by its pixel
    // position.
    painter.scale(divisor, divisor);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Rounds outwards to whole pixels, then stays within the mask, since copy() would pad anything
    // beyond it.
    const QRect pixels =
        coveringPixels(rectToWorkingResolution(visible & stroke.boundingRect())) & stroke.mask().rect();
    QImage part = stroke.mask().copy(pixels);
    // Unpainted pixels become transparent and painted ones take the pen's colour, including its
    // alpha.
    part.setColorTable({qRgba(0, 0, 0, 0), painter.pen().color().rgba()});
    painter.drawImage(pixels.topLeft(), part);
    painter.restore();
}

} // namespace

TEST_F(Shapes, PolygonPicksVerticesBeforeEdgesBeforeTheInside)
{
    const auto closed = polygonOf(Square, Openness::Closed);
    const auto open = polygonOf(Square, Openness::Open);
    // The pick distance comes from drawing, so even a point exactly on a vertex is not picked as
    // one yet.
    EXPECT_NE(closed->hitTest({10, 10}).kind, Kind::Vertex) << "nothing is near before the first drawing";
    drawn(*closed, Face::Plain);
    drawn(*open, Face::Plain);

    const struct {
        QPointF point;
        Kind whenClosed;
        Kind whenOpen;
        int index;
    } cases[] = {
        {{52.5, 7.5}, Kind::Vertex, Kind::Vertex, 1},  {{30, 48}, Kind::Edge, Kind::Edge, 2},
        {{30, 52.5}, Kind::Nothing, Kind::Nothing, 0}, {{9, 30}, Kind::Edge, Kind::Nothing, 3},
        {{30, 30}, Kind::Inside, Kind::Nothing, 0}, // In line with two vertices.
    };
    // The first point is 2.5 away from vertex 1 on both axes, about 3.5 diagonally, and still
    // hits: vertices are measured per axis. The third is 2.5 below an edge and misses. The fourth
    // lies near edge 3, which runs from the last vertex back to the first and so exists only in
    // the closed polygon.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << ", " << c.point.y());
        EXPECT_EQ(closed->hitTest(c.point).kind, c.whenClosed);
        EXPECT_EQ(closed->hitTest(c.point).index, c.index);
        EXPECT_EQ(open->hitTest(c.point).kind, c.whenOpen);
    }
}

TEST_F(Shapes, PolygonDragsOneVertexOrAllAndRepaintsBothPlaces)
{
    const auto polygon = polygonOf(Square, Openness::Closed);
    drawn(*polygon, Face::Handles);

    // Picks the vertex at (50, 50) from one unit away. The drag keeps that distance: the pointer
    // moves by (20, 10), so the vertex ends at (70, 60), not under the pointer at (71, 61).
    ShapeHit hit = polygon->hitTest({51, 51});
    polygon->startDrag(hit, {51, 51});
    // A drag that ends where it began reports no change.
    EXPECT_FALSE(polygon->endDrag(hit, {51, 51}));
    polygon->dragTo(hit, {71, 61});
    EXPECT_TRUE(polygon->endDrag(hit, {71, 61}));
    EXPECT_EQ(polygon->vertices(), QPolygonF({{10, 10}, {50, 10}, {70, 60}, {10, 50}}));

    dirty = {};
    hit = polygon->hitTest({30, 30});
    polygon->startDrag(hit, {30, 30});
    polygon->dragTo(hit, {25, 30});
    polygon->dragTo(hit, {10, 35});
    EXPECT_EQ(polygon->vertices().first(), QPointF(-10, 15));
    // The polygon moves by (-20, 5) in all. Its old bounds run from (10, 10) to (70, 60) and its
    // new ones from (-10, 15) to (50, 65); united they are 80 by 55 from (-10, 10).
    EXPECT_EQ(dirty, QRectF(-10, 10, 80, 55));
}

TEST_F(Shapes, PolygonCullsOnlyRepeatsAtItsEnd)
{
    const auto polygon =
        polygonOf({{0, 0}, {0, 0}, {1e-300, 0}, {1000, 5}, {1000 + 1e-10, 5}, {1000, 5}}, Openness::Open);
    // The last two vertices go, being equal to their predecessor or within 1e-10 of it. The
    // repeats at the start stay, which leaves four.
    polygon->cullDuplicateVertices();
    EXPECT_EQ(polygon->vertices().size(), 4);
}

TEST_F(Shapes, RectangleSnapsToWorkingPixelsAndStaysOnTheImage)
{
    open(harness::discPicture(), 4);
    // Working pixels are 4 wide here, so the fixed corner snaps from (10.3, 7.9) to (12, 8).
    ov::Rectangle rectangle(QPointF(10.3, 7.9), Snap::ToWorkingPixels);
    const QRectF nowhere(0, 0, -1, -1);
    const std::pair<QPointF, QRectF> moves[] = {
        {{3, 1}, {4, 0, 8, 8}}, {{500, 21}, {12, 8, 84, 12}}, {{12, 40}, nowhere}, {{13, 9}, {12, 8, 0, 0}}};
    // The corner (500, 21) is held at the image's right border, 96, and snaps to row 20, giving 84
    // by 12. A corner level with the fixed one in x alone leaves no rectangle, while one that
    // snaps onto it in both directions leaves an empty rectangle at that place.
    for (const auto& [corner, expected] : moves) {
        rectangle.moveCornerTo(corner);
        EXPECT_EQ(rectangle.boundingRect(), expected);
    }
}

TEST_F(Shapes, RectangleIsPickedByItsPartsAndMayBeDraggedInsideOut)
{
    open();
    ov::Rectangle rectangle(QPointF(10, 10), Snap::Off);
    rectangle.moveCornerTo({30, 30});
    drawn(rectangle, Face::Handles);

    // Three units from the nearest edges is beyond the pick distance of 2.5, so this is the
    // inside; three units outside is nothing.
    EXPECT_EQ(rectangle.hitTest({13, 13}).kind, Kind::Inside);
    EXPECT_EQ(rectangle.hitTest({20, 11}).kind, Kind::Edge);
    EXPECT_EQ(rectangle.hitTest({33, 20}).kind, Kind::Nothing);
    EXPECT_EQ(rectangle.hitTest({9, 31}).cursorShape, Qt::SizeBDiagCursor);

    ShapeHit hit = rectangle.hitTest({11, 11});
    rectangle.startDrag(hit, {11, 11});
    // The top left corner moves by 30 to (40, 40), past the fixed one at (30, 30). The bounds are
    // reported the right way round all the same.
    rectangle.dragTo(hit, {41, 41});
    EXPECT_TRUE(rectangle.endDrag(hit, {41, 41}));
    EXPECT_EQ(rectangle.boundingRect(), QRectF(30, 30, 10, 10));
}

TEST_F(Shapes, MasksCoverExactlyTheWorkingPixelsOfTheShape)
{
    open(harness::discPicture(), 2);
    ov::Rectangle rectangle(QPointF(0, 20), Snap::ToWorkingPixels);
    rectangle.moveCornerTo({30, 40});
    const QImage* mask = rectangle.rasterised().mask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(QRect(mask->offset(), mask->size()), QRect(0, 9, 16, 12))
        << "a margin, but not beyond the image";
    EXPECT_EQ(coveredBy(*mask), QRegion(0, 10, 15, 10));
    // 15 by 10 pixels: the margin is part of the mask's image but not of the sum.
    EXPECT_EQ(rectangle.pixelSum(), 150);

    // Lies wholly to the right of the 96 pixel wide picture.
    EXPECT_FALSE(polygonOf({{200, 0}, {300, 0}, {300, 50}}, Openness::Closed)->rasterised().hasMask());
    EXPECT_FALSE(polygonOf(Square, Openness::Open)->rasterised().hasMask()) << "a polyline is never filled";
}

TEST_F(Shapes, ADabIsCentredOnThePointerAndLiesWithinItsBounds)
{
    open(harness::discPicture(), 2);
    const struct {
        int size;
        QPointF point;
        QRect pixels;
    } cases[] = {{10, {60, 30}, {25, 10, 10, 10}},
                 {1, {61.9, 30}, {30, 15, 1, 1}},
                 {3, {61, 31}, {29, 14, 3, 3}},
                 {2, {60, 30}, {29, 14, 2, 2}},
                 {10, {0, 0}, {0, 0, 5, 5}}};
    // Brush sizes count working pixels and points are in image coordinates. Size 3 at (61, 31) has
    // its centre at (30.5, 15.5) and so covers 29..31 by 14..16. At the picture's corner a quarter
    // of the dab is left, 5 by 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        host().size = c.size;
        Brushing stroke(QColor{Qt::black});
        dirty = {};
        stroke.beginStroke(c.point);
        EXPECT_EQ(coveredBy(stroke.mask()).boundingRect(), c.pixels);
        EXPECT_EQ(coveredBy(*stroke.rasterised().mask()), coveredBy(stroke.mask()));
        EXPECT_TRUE(dirty.contains(rectFromWorkingResolution(c.pixels)));
    }
}

TEST_F(Shapes, AStrokeFromOutsideToOutsideKeepsWhatItPaintedOnTheWay)
{
    open();
    host().size = 4;
    Brushing stroke(QColor{Qt::green});
    stroke.beginStroke({-50, 30});
    EXPECT_TRUE(stroke.boundingRect().isEmpty());
    EXPECT_FALSE(stroke.contains({-50, 30}));

    // Both ends are outside the 96 wide picture, yet the part between them is painted from border
    // to border, two rows either side of 30.
    stroke.strokeTo({200, 30});
    EXPECT_EQ(coveredBy(*stroke.rasterised().mask()), QRegion(0, 28, 96, 4));
}

TEST_F(Shapes, AStraightSegmentIsOnlyShownUntilItIsPainted)
{
    open();
    host().size = 4;
    Brushing stroke(QColor{Qt::green});
    stroke.beginStroke({10, 10});
    stroke.moveStrokeEnd({80, 10});
    const QImage shown = drawn(stroke, Face::Mask, Shape::UseColour::Own);
    // This pixel belongs to the dab already painted, the next one to the line that is merely
    // shown.
    EXPECT_EQ(shown.pixelColor(9, 9), Qt::green);
    EXPECT_EQ(shown.pixelColor(50, 10), Qt::green);
    EXPECT_FALSE(stroke.contains({50, 10}));

    dirty = {};
    // Paints from the last painted point, (10, 10), and not from the end that was shown, so (10,
    // 25) is covered.
    stroke.strokeTo({10, 40});
    EXPECT_TRUE(stroke.contains({10, 25}));
    EXPECT_TRUE(dirty.contains(QPointF(80, 10))) << "the line that was shown is wiped";
}

TEST_F(Shapes, SurviveAProjectStream)
{
    open();
    const auto polygon = polygonOf(Square, Openness::Closed);
    EXPECT_EQ(ov::Polygon(throughStream(polygon->toVariant())).toVariant(), polygon->toVariant());

    ov::Rectangle rectangle(QPointF(5, 6), Snap::ToWorkingPixels);
    rectangle.moveCornerTo({1, 30});
    EXPECT_EQ(ov::Rectangle(throughStream(rectangle.toVariant()), Snap::ToWorkingPixels).toVariant(),
              rectangle.toVariant());

    const std::unique_ptr<WkBrushing> stroke(newStroke({10, 10}, {45, 33}));
    const Brushing loaded(throughStream(stroke->brushing().toVariant()));
    EXPECT_FALSE(coveredBy(loaded.mask()).isEmpty());
    EXPECT_EQ(coveredBy(loaded.mask()), coveredBy(stroke->brushing().mask()));
    EXPECT_EQ(loaded.boundingRect(), stroke->brushing().boundingRect());
    // The stored bitmap has its set bits where the stroke is painted, which is what QRegion makes
    // of them.
    EXPECT_EQ(QRegion(loaded.toVariant().toMap()["Bitmap"].value<QBitmap>()), coveredBy(loaded.mask()));

    // An empty variant has to give shapes that can still be asked, with no mask and no hits.
    Brushing damaged{QVariant()};
    EXPECT_FALSE(damaged.rasterised().hasMask());
    EXPECT_FALSE(ov::Polygon(QVariant()).hitTest({0, 0}).isHit());
}

TEST_F(Shapes, AMaskMadeOnAnotherThreadEqualsTheOneDrawnOnABitmap)
{
    // The coordinates are fractions, so edges cut through pixels and any difference in rounding
    // shows up.
    const QList<QPointF> star{{20.5, 3.25}, {31.7, 60.1}, {3.3, 22.9}, {60.2, 23.4}, {9.9, 58.8}};
    QList<QPointF> jagged;
    // Steps of 2.4 radians around (320, 240), at a third, two thirds and the whole of the radius
    // in turn, make edges that cross each other many times.
    for (int i = 0; i < 41; ++i)
        jagged.append({320 + 300 * std::cos(i * 2.4) * (i % 3 + 1) / 3, 240 + 230 * std::sin(i * 2.4)});
    const QPen noPen(Qt::NoPen);
    const QBrush fill(Qt::color1);
    for (const int divisor : {1, 2, 4, 8}) {
        SCOPED_TRACE(divisor);
        // With an odd width and height, the resolutions above 1 do not divide the picture evenly.
        open(harness::discPicture({641, 479}), divisor);
        // One working pixel wide, as a forced edge is.
        const QPen edgePen(QBrush(Qt::color1), divisor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        ov::Rectangle rectangle(QPointF(10.3, 7.7), Snap::Off);
        rectangle.moveCornerTo({623.4, 88.9});
        ov::Rectangle sliver(QPointF(100.2, 200.4), Snap::Off);
        sliver.moveCornerTo({400.9, 209.6});
        const auto closedStar = polygonOf(star, Openness::Closed);
        const auto wide = polygonOf(jagged, Openness::Closed);
        const auto edge = polygonOf(jagged.mid(0, 7), Openness::Open);
        const struct {
            const char* name;
            const Shape& shape;
            const QPen& pen;
            const QBrush& brush;
        } cases[] = {{"rectangle", rectangle, noPen, fill},
                     {"sliver", sliver, noPen, fill},
                     {"crossing itself", *closedStar, noPen, fill},
                     {"beyond the picture", *wide, noPen, fill},
                     {"a forced edge's line", *edge, edgePen, Qt::NoBrush}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QImage drawn = bitmapMaskOf(c.shape, c.pen, c.brush);
            // Two null images would compare equal and prove nothing.
            ASSERT_FALSE(drawn.isNull());
            // Again and again: a drawing that comes out either way shows in a few tries of twenty.
            for (int attempt = 0; attempt < 20; ++attempt) {
                // The maker is taken on this thread and only called on the other one.
                const QImage made = madeElsewhere(c.shape.pxSelectionMaker(c.pen, c.brush));
                ASSERT_EQ(made, drawn) << "attempt " << attempt;
                // QImage's comparison ignores the offset, so it is checked separately.
                ASSERT_EQ(made.offset(), drawn.offset());
            }
        }
    }
}

TEST_F(Shapes, AStrokesMaskMadeElsewhereIsTheStrokeAsItWasWhenTheMakerWasTaken)
{
    open(harness::discPicture(), 2);
    host().size = 4;
    Brushing stroke(QColor{Qt::green});
    stroke.beginStroke({10, 30});
    stroke.strokeTo({60, 30});
    // The maker holds the stroke's state from here; the stroke then goes on while the maker is
    // still waiting to be called.
    const Shape::MaskMaker maker = stroke.pxSelectionMaker(QPen(), QBrush());
    const QRegion before = coveredBy(*stroke.rasterised().mask());
    stroke.strokeTo({60, 60});
    EXPECT_EQ(coveredBy(madeElsewhere(maker)), before) << "what is painted afterwards stays the stroke's own";
    EXPECT_NE(coveredBy(stroke.makePxSelectionQImage(QPen(), QBrush())), before);
}

TEST_F(Shapes, AStrokeIsDrawnFromItsOwnBitsOverThePartInViewOnly)
{
    open(harness::discPicture({400, 300}));
    host().size = 9;
    Brushing stroke(QColor{Qt::green});
    stroke.beginStroke({13, 250});
    stroke.strokeTo({390, 17});
    const QImage& mask = stroke.mask();

    ImageRecorder device({400, 300});
    QPainter painter(&device);
    painter.setPen(QPen(Qt::yellow, 0));
    stroke.draw(painter, ImageRectF(101.5, 40, 77, 160), Face::Mask, Shape::UseColour::Painter, 0);
    painter.end();
    // With nothing recorded, the loop below would pass without checking anything.
    ASSERT_FALSE(device.drawn.isEmpty());
    for (const ImageRecorder::Drawn& drawn : device.drawn) {
        // An image that uses the mask's own memory may start at any of its rows, so the address is
        // tested against the whole buffer.
        EXPECT_TRUE(drawn.bits >= mask.constBits() && drawn.bits < mask.constBits() + mask.sizeInBytes())
            << "a copy of the mask was drawn";
        // The visible part spans 101.5 to 178.5, which rounds outwards to columns 101 up to 179,
        // 78 in all.
        EXPECT_TRUE(QRectF(101, 40, 78, 160).contains(drawn.target))
            << drawn.target.x() << ", " << drawn.target.width();
    }
}

TEST_F(Shapes, AStrokeLooksAsACopyOfThePartInViewDrawnInItsPlaceWould)
{
    // From three device pixels to a working pixel, painted runs are filled instead.
    const double zooms[] = {0.0953, 1.0 / 3, 0.37, 0.61, 1, 1.13, 2.2, 2.9};
    // The whole picture, a part that starts in mid-pixel, a low strip and the rightmost columns.
    const ImageRectF parts[] = {
        {0, 0, 403, 301}, {101.5, 40, 77, 160}, {3.2, 250, 390, 17}, {397, 0, 6, 301}};
    for (const int divisor : {1, 2, 3}) {
        open(harness::discPicture({403, 301}), divisor);
        Brushing stroke(QColor{Qt::green});
        stroke.setMask(noiseMask(model().workingSize(), divisor));
        for (const double zoom : zooms) {
            // At resolution 2, a zoom of 1.13 gives 2.26 device pixels and is compared; 2.2 gives
            // 4.4 and is left out.
            if (zoom * divisor >= 3)
                continue;
            for (const ImageRectF& visible : parts) {
                SCOPED_TRACE(testing::Message()
                             << "1:" << divisor << " at " << zoom << " over part " << (&visible - parts));
                // Gives both ways of drawing the same canvas, transform and pen, so a differing
                // pixel can only come from the drawing itself.
                const auto shown = [&](const auto& draw) {
                    QImage canvas(int(403 * zoom) + 20, int(301 * zoom) + 20,
                                  QImage::Format_ARGB32_Premultiplied);
                    canvas.fill(Qt::darkGray);
                    QPainter painter(&canvas);
                    painter.setWorldTransform(QTransform::fromTranslate(7, 13).scale(zoom, zoom));
                    // Half transparent, so a pixel painted twice, as where two pieces overlap,
                    // comes out in another colour.
                    painter.setPen(QPen(QColor(255, 0, 0, 140), 0));
                    draw(painter);
                    return canvas;
                };
                const QImage expected =
                    shown([&](QPainter& painter) { drawCopyOfPartInView(painter, stroke, visible); });
                const QImage drawn = shown([&](QPainter& painter) {
                    stroke.draw(painter, visible, Face::Mask, Shape::UseColour::Painter, 0);
                });
                ASSERT_TRUE(drawn == expected);
            }
        }
    }
}
