/*
 * Keeps a brush stroke as a one-bit mask in working pixels, while callers speak in image
 * coordinates. beginStroke sets the last painted point, and each strokeTo paints from there,
 * widens the bounds and moves that point on. moveStrokeEnd only shows a pending segment, which
 * exists while reducedSegmentEnd_ differs from lastReducedPoint_ and never touches the mask.
 * Drawing, hit testing, saving and the selection maker all read the same mask and bounds, so a
 * change to either has to announce the area it affects.
 */
#include "document/shapes/Brushing.h"

#include "document/DocumentHost.h"
#include "document/WkModel.h"
#include "document/shapes/ShapeGeometry.h"
#include "image/ImageDescriptors.h"
#include "support/VariantToCome.h"

#include <QBitmap>
#include <QPainter>

#include <new>
#include <utility>

namespace {

// The constructor looks up the same keys that toVariantWith writes, so renaming one makes maps
// written earlier load without that value.
const QString BitmapKey = QStringLiteral("Bitmap");
const QString PathKey = QStringLiteral("path_");
const QString BoundsKey = QStringLiteral("boundingReducedRect_");
const QString ColourKey = QStringLiteral("color_");

constexpr int Painted = 1;
constexpr QRgb Transparent = qRgba(0, 0, 0, 0);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Black = qRgb(0, 0, 0);

/// A painter picks the index whose colour is nearest to its pen's. So the mask itself is always white on
/// nothing, whatever colour the stroke is shown in.
QImage asMask(const QImage& oneBit)
{
    // A null image stays null here, which is how callers notice that the conversion found no room.
    QImage mask = oneBit.convertToFormat(QImage::Format_Mono);
    mask.setColorTable({Transparent, White});
    return mask;
}

/// A bitmap's set pixels are its black ones.
QBitmap toBitmap(QImage mask)
{
    // Index 1 becomes black, so painted pixels end up as the bitmap's set ones. The recolouring
    // stays in this by-value copy.
    mask.setColorTable({White, Black});
    return QBitmap::fromImage(std::move(mask));
}

// Round caps and joins make consecutive segments, painted separately, meet without notches at a
// bend.
QPen strokePen(const QColor& colour, double width)
{
    return {colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin};
}

/// From this many device pixels to a mask pixel, filling runs is much quicker than scaling the mask.
constexpr double RunFillingScale = 3;

// Expects a painter already scaled so that one unit is one mask pixel. Each row is cut into runs
// of painted pixels, and each run becomes one rectangle: with pixels 3 to 5 painted, start is 3,
// the scan stops at 6 and a rectangle 3 wide is filled.
void fillPaintedRuns(QPainter& painter, const QImage& mask, const QRect& pixels)
{
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const uchar* bits = mask.constScanLine(y);
        const auto isPainted = [&](int x) {
            // Format_Mono keeps the leftmost pixel in the highest bit: x = 10 is byte 1, bit 0x80
            // >> 2 = 0x20. The range test comes first, so a run that touches the right edge ends
            // there without reading on.
            return x <= pixels.right() && (bits[x >> 3] & (0x80 >> (x & 7)));
        };
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const int start = x;
            while (isPainted(x))
                ++x;
            if (x > start)
                painter.fillRect(QRectF(start, y, x - start, 1), painter.pen().color());
        }
    }
}

void paintSegment(QImage& mask, const QPointF& from, const QPointF& to)
{
    QPainter painter(&mask);
    painter.setPen(strokePen(White, currentBrushSizeF()));
    if (from != to)
        painter.drawLine(from, to);
    // The closing dot guarantees a mark even where a thin line would miss the pixel centres, and
    // is the whole result when both ends are equal.
    paintDot(painter, to);
}

} // namespace

void paintDot(QPainter& painter, const QPointF& point)
{
    if (painter.pen().widthF() <= 1) {
        // A disc this small may miss every pixel's centre.
        painter.fillRect(QRect(pixelAt(point), QSize(1, 1)), painter.pen().color());
        return;
    }
    // The two round caps of a line that has next to no length.
    constexpr QPointF hair(1e-5, 0);
    painter.drawLine(point, point + hair);
}

Brushing::Brushing(const QColor& colour)
    : mask_(asMask(QImage(WkModel::theModel()->workingSize(), QImage::Format_Mono))), color_(colour)
{
    // A null mask is normal for an empty working size; for any other size it means that the
    // allocation failed.
    foundNoRoom_ = mask_.isNull() && !WkModel::theModel()->workingSize().isEmpty();
    // QImage leaves new pixels uninitialised.
    mask_.fill(0);
}

Brushing::Brushing(const QVariant& variant)
{
    const QVariantMap map = variant.toMap();
    const QBitmap bitmap = map.value(BitmapKey).value<QBitmap>();
    mask_ = asMask(bitmap.toImage());
    // A map without a bitmap gives a null mask and is accepted; only a bitmap that could not be
    // converted throws.
    if (mask_.isNull() && !bitmap.isNull())
        throw std::bad_alloc();
    path_ = map.value(PathKey).value<QPainterPath>();
    boundingReducedRect_ = map.value(BoundsKey).toRectF();
    color_ = map.value(ColourKey).value<QColor>();
}

Brushing::~Brushing()
{
    if (!boundingReducedRect_.isEmpty())
        announceDirty(Brushing::boundingRect() | pendingSegmentArea(), DirtyHint::Exact);
}

QVariant Brushing::toVariant() const
{
    return toVariantWith(bitmap());
}

QVariant Brushing::toVariantWithBitmapToCome() const
{
    // The lambda holds `this`, so the stroke must outlive the returned variant until the bitmap
    // has been made.
    return toVariantWith(
        QVariant::fromValue(VariantToCome{[this] { return QVariant::fromValue(bitmap()); }}));
}

QBitmap Brushing::bitmap() const
{
    QBitmap bitmap = toBitmap(mask_);
    if (bitmap.isNull() && !mask_.isNull())
        throw std::bad_alloc();
    return bitmap;
}

QVariant Brushing::toVariantWith(const QVariant& bitmap) const
{
    return QVariantMap{{BitmapKey, bitmap},
                       {PathKey, QVariant::fromValue(path_)},
                       {BoundsKey, boundingReducedRect_},
                       {ColourKey, color_}};
}

void Brushing::setMask(const QImage& mask)
{
    mask_ = asMask(mask);
    foundNoRoom_ = mask_.isNull() && !mask.isNull();
    // The painted area is not searched for, so the bounds cover the whole mask until
    // syncPerimeterOutline narrows them to a traced outline.
    boundingReducedRect_ = mask_.rect();
}

void Brushing::beginStroke(const ImagePointF& point)
{
    path_ = QPainterPath(point);
    // Equal points mean that no segment is pending.
    lastReducedPoint_ = reducedSegmentEnd_ = toWorkingResolution(point);
    paintSegment(mask_, lastReducedPoint_, lastReducedPoint_);
    boundingReducedRect_ = dotRect(lastReducedPoint_);
    announceDirtyArea(boundingRect(), DirtyHint::Exact);
}

void Brushing::strokeTo(const ImagePointF& point)
{
    path_.lineTo(point);
    const QPointF end = toWorkingResolution(point);
    paintSegment(mask_, lastReducedPoint_, end);

    const QRectF painted = segmentRect(lastReducedPoint_, end, currentBrushSizeF());
    // Must come before reducedSegmentEnd_ is overwritten: the pending segment may have been shown
    // elsewhere than the one now painted, and its old place needs a repaint too.
    const ImageRectF dirty = rectFromWorkingResolution(painted) | pendingSegmentArea();
    boundingReducedRect_ |= painted;
    lastReducedPoint_ = reducedSegmentEnd_ = end;
    announceDirtyArea(dirty, DirtyHint::Exact);
}

void Brushing::moveStrokeEnd(const ImagePointF& point)
{
    const ImageRectF before = pendingSegmentArea();
    reducedSegmentEnd_ = toWorkingResolution(point);
    // Remembered so that the next repaint covers the width that was really shown, even if the
    // brush size changes in between.
    segmentWidth_ = currentBrushSizeF();
    announceDirty(before | pendingSegmentArea(), DirtyHint::Exact);
}

void Brushing::followBrushSize()
{
    if (reducedSegmentEnd_ == lastReducedPoint_ || segmentWidth_ == currentBrushSizeF())
        return;
    // Taken at the old width: when the brush shrinks from 10 to 4, the wider strip has to be
    // repainted.
    const ImageRectF before = pendingSegmentArea();
    segmentWidth_ = currentBrushSizeF();
    announceDirty(before | pendingSegmentArea(), DirtyHint::Exact);
}

void Brushing::clear()
{
    // Measured first, because the lines below empty the bounds and drop the pending segment.
    const ImageRectF dirty = boundingRect() | pendingSegmentArea();
    mask_.fill(0);
    boundingReducedRect_ = {};
    reducedSegmentEnd_ = lastReducedPoint_;
    announceDirtyArea(dirty, DirtyHint::Exact);
}

ImageRectF Brushing::boundingRect() const
{
    return rectFromWorkingResolution(boundingReducedRect_);
}

bool Brushing::contains(const ImagePointF& point) const
{
    const QPoint pixel = roundHalfUp(toWorkingResolution(point));
    // valid() also turns down points outside the mask, and any point while the mask is null.
    return mask_.valid(pixel) && mask_.pixelIndex(pixel) == Painted;
}

void Brushing::draw(QPainter& painter, const ImageRectF& visible, Face face, UseColour useColour,
                    double lineScale) const
{
    adoptLineScale(lineScale);
    if (face == Face::Hidden || !visible.intersects(boundingRect() | pendingSegmentArea()))
        return;

    painter.save();
    if (useColour == UseColour::Own) {
        QPen pen = painter.pen();
        QColor colour = color_;
        // An opaque stroke colour takes over the alpha of the painter's pen; a translucent one
        // keeps its own.
        if (colour.alphaF() == 1)
            colour.setAlpha(pen.color().alpha());
        pen.setColor(colour);
        painter.setPen(pen);
    }
    // A plain face shows the mask until a traced outline has lines to draw.
    if (face == Face::Outline || face == Face::Handles ||
        (face == Face::Plain && !outline().lines.isEmpty())) {
        drawPolylines(outline(), painter, visible);
    } else {
        const double divisor = WkModel::theModel()->resolution();
        // From here on painter units are working pixels, which drawMask and drawPendingSegment
        // rely on.
        painter.scale(divisor, divisor);
        drawMask(painter, visible & boundingRect());
        drawPendingSegment(painter);
    }
    painter.restore();
}

Shape::MaskMaker Brushing::pxSelectionMaker(const QPen&, const QBrush&) const
{
    // For bounds at (10, 20) of 5 by 5, the margin gives 7 by 7 from (9, 19), cut off at the
    // mask's edges.
    const QRect area = coveringPixels(grownBy(boundingReducedRect_, 1)) & mask_.rect();
    // The mask is shared with the maker: painting on it afterwards gives the stroke a copy of its own.
    return [painted = mask_, area, foundNoRoom = foundNoRoom_] {
        // Thrown when the maker runs, not when it is created, so PixelState::make can turn it into
        // its foundNoRoom flag.
        if (foundNoRoom)
            throw std::bad_alloc();
        if (area.isEmpty())
            return QImage();
        QImage selection = unpackedMask(painted, area);
        if (selection.isNull())
            throw std::bad_alloc();
        // The selection holds only the cropped area; the offset records where it belongs in the
        // working image.
        selection.setOffset(area.topLeft());
        return selection;
    };
}

void Brushing::syncPerimeterOutline(const PxSession* session)
{
    // The base class goes first, since the bounds below are read from the outline it updates.
    Shape::syncPerimeterOutline(session);
    if (hasOutlineArea())
        boundingReducedRect_ = rectToWorkingResolution(outline().bounds);
}

ShapeHit Brushing::hitTest(const ImagePointF& point) const
{
    if (!grownBy(boundingRect(), hitTolerance()).contains(point))
        return {};
    // Outline hits win over the interior, so a point near the edge reports the line even when it
    // lies on a painted pixel.
    if (const ShapeHit hit = hitTestPolylines(outline(), point, hitTolerance()); hit.isHit())
        return hit;
    if (contains(point))
        return {.kind = ShapeHit::Kind::Inside, .point = point, .cursorShape = Qt::ArrowCursor};
    return {};
}

QRectF Brushing::dotRect(const QPointF& centre) const
{
    return segmentRect(centre, centre, currentBrushSizeF());
}

// From (10, 10) to (20, 10) at width 4 the reach is x 8 to 22 and y 8 to 12, before it is clipped
// and widened to whole pixels. The result is empty when the segment misses the mask.
QRectF Brushing::segmentRect(const QPointF& from, const QPointF& to, double width) const
{
    // Clipped last: a segment may cross the image although one end, or both, lie outside it.
    const QRectF reach = grownBy(QRectF(from, to).normalized(), width / 2);
    return coveringPixels(reach & QRectF(mask_.rect()));
}

ImageRectF Brushing::pendingSegmentArea() const
{
    if (reducedSegmentEnd_ == lastReducedPoint_)
        return {};
    return rectFromWorkingResolution(segmentRect(lastReducedPoint_, reducedSegmentEnd_, segmentWidth_));
}

void Brushing::drawMask(QPainter& painter, const ImageRectF& area) const
{
    const QRect pixels = coveringPixels(rectToWorkingResolution(area)) & mask_.rect();
    if (pixels.isEmpty())
        return;
    // With antialiasing, the shared edges of neighbouring runs would blend into visible seams.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (painter.deviceTransform().m11() >= RunFillingScale) {
        fillPaintedRuns(painter, mask_, pixels);
        return;
    }
    // Straight from the mask's bits, which nothing writes through this image: a copy of the part in view goes
    // a bit at a time where the part starts within a byte, and was made on every repaint.
    QImage shown(mask_.constBits(), mask_.width(), mask_.height(), mask_.bytesPerLine(), mask_.format());
    // The table belongs to this view alone, so mask_ keeps its white index 1, which later painting
    // depends on.
    shown.setColorTable({Transparent, painter.pen().color().rgba()});
    painter.drawImage(pixels.topLeft(), shown, pixels);
}

void Brushing::drawPendingSegment(QPainter& painter) const
{
    if (reducedSegmentEnd_ == lastReducedPoint_)
        return;
    // No further than the mask that the segment will be painted on.
    painter.setClipRect(QRectF(mask_.rect()), Qt::IntersectClip);
    painter.setPen(strokePen(color_, segmentWidth_));
    painter.drawLine(lastReducedPoint_, reducedSegmentEnd_);
}
