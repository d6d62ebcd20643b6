/*
 * Keeps an upright rectangle in image coordinates and changes it in two ways. While it is being
 * drawn out, moveCornerTo rebuilds it from the fixed corner and clips it to the image; later,
 * startDrag, dragTo and endDrag move one corner or the whole of it, without clipping. draw sets
 * the tolerance that hitTest uses, so picking follows the scale of the last drawing.
 */
#include "document/shapes/Rectangle.h"

#include "document/WkModel.h"
#include "document/shapes/ShapeGeometry.h"

#include <QPainter>

#include <array>

namespace {

const QString RectKey = QStringLiteral("rect_");
const QString CornerKey = QStringLiteral("corner1_");
const QString SnapKey = QStringLiteral("snap_");

// Empty but not null, which tells it apart from a rectangle of no size at the image's origin.
constexpr ImageRectF OutsideImage(0, 0, -1, -1);

struct Corner {
    QPointF (QRectF::*position)() const;
    void (QRectF::*moveTo)(const QPointF&);
    Qt::CursorShape cursorShape;
};

/// In the order of `ShapeHit::index`.
constexpr std::array<Corner, 4> Corners{{
    {&QRectF::topLeft, &QRectF::setTopLeft, Qt::SizeFDiagCursor},
    {&QRectF::topRight, &QRectF::setTopRight, Qt::SizeBDiagCursor},
    {&QRectF::bottomRight, &QRectF::setBottomRight, Qt::SizeFDiagCursor},
    {&QRectF::bottomLeft, &QRectF::setBottomLeft, Qt::SizeBDiagCursor},
}};

ImageRectF clippedToImage(const ImageRectF& rect)
{
    const ImageRectF image = WkModel::theModel()->imageRect();
    // QRectF::intersects is false for a null rectangle, so one that has no size yet is judged by
    // its corner.
    if (rect.isNull())
        return image.contains(rect.topLeft()) ? rect : OutsideImage;
    return rect.intersects(image) ? rect & image : OutsideImage;
}

/// Takes no part in a union unless it has an area.
ImageRectF areaOf(const ImageRectF& rect)
{
    // OutsideImage is not null, so united with (100, 100, 50, 50) it would stretch the area back
    // to the image's origin. QRectF leaves a null rectangle out.
    return rect.isEmpty() ? ImageRectF() : rect;
}

} // namespace

namespace ov {

// Relies on the order of the members in the class: snapped() reads snap_, and rect_ starts from
// corner1_.
Rectangle::Rectangle(const ImagePointF& corner, Snap snap)
    : snap_(snap), corner1_(snapped(corner)), rect_(corner1_, QSizeF(0, 0))
{}

Rectangle::Rectangle(const QVariant& variant, Snap snap)
    : snap_(snap), corner1_(variant.toMap().value(CornerKey).toPointF()),
      rect_(variant.toMap().value(RectKey).toRectF())
{}

QVariant Rectangle::toVariant() const
{
    return QVariantMap{{RectKey, rect_}, {CornerKey, corner1_}, {SnapKey, static_cast<int>(snap_)}};
}

void Rectangle::moveCornerTo(const ImagePointF& point)
{
    const ImageRectF before = rect_;
    rect_ = clippedToImage(ImageRectF(corner1_, snapped(point)).normalized());
    announceDirtyArea(areaOf(before) | areaOf(rect_), DirtyHint::Edit);
}

void Rectangle::draw(QPainter& painter, const ImageRectF& visible, Face face, UseColour,
                     double lineScale) const
{
    // Comes before the return, so that the tolerance of a hidden rectangle follows the zoom too.
    adoptLineScale(lineScale);
    if (face == Face::Hidden || rect_ == OutsideImage)
        return;

    if (face == Face::Outline && hasOutlineArea())
        drawPolylines(outline(), painter, visible);
    else
        painter.drawRect(rect_);

    if (face == Face::Handles) {
        // The same squares that hitTest searches: a line scale of 8 gives a tolerance of 4 and
        // handles 8 wide.
        for (const Corner& corner : Corners)
            painter.drawRect(squareAround((rect_.*corner.position)(), hitTolerance()));
    }
}

ShapeHit Rectangle::hitTest(const ImagePointF& point) const
{
    const double tolerance = hitTolerance();
    if (!grownBy(rect_, tolerance).contains(point))
        return {};
    if (grownBy(rect_, -tolerance).contains(point))
        return {.kind = ShapeHit::Kind::Inside, .point = point, .cursorShape = Qt::OpenHandCursor};

    for (int i = 0; i < std::ssize(Corners); ++i) {
        const Corner& corner = Corners[i];
        if (squareAround((rect_.*corner.position)(), tolerance).contains(point))
            return {.kind = ShapeHit::Kind::Vertex,
                    .index = i,
                    .point = point,
                    .cursorShape = corner.cursorShape};
    }
    // What remains is the band along the border. Dragging it moves the whole rectangle, as
    // dragging the inside does.
    return {.kind = ShapeHit::Kind::Edge, .point = point, .cursorShape = Qt::OpenHandCursor};
}

void Rectangle::startDrag(ShapeHit& hit, const ImagePointF& point)
{
    changed_ = false;
    const bool isCorner = hit.kind == ShapeHit::Kind::Vertex;
    // Keeps the shape from jumping to the pointer: a corner at (10, 10) grabbed at (12, 11) gives
    // (2, 1), and a pointer at (32, 21) then puts the corner at (30, 20).
    hit.grabOffset = point - (isCorner ? (rect_.*Corners.at(hit.index).position)() : rect_.topLeft());
}

void Rectangle::dragTo(ShapeHit& hit, const ImagePointF& point)
{
    changed_ = true;
    const ImageRectF before = rect_;
    const ImagePointF destination = snapped(point - hit.grabOffset);
    if (hit.kind == ShapeHit::Kind::Vertex)
        (rect_.*Corners.at(hit.index).moveTo)(destination);
    else if (hit.isHit())
        rect_.moveTopLeft(destination);
    // spanning needs normalized rectangles, and keeps one that has been dragged flat.
    announceDirty(spanning(before.normalized(), rect_.normalized()), DirtyHint::Outline);
}

bool Rectangle::endDrag(ShapeHit&, const ImagePointF&)
{
    // Waits for the end of the drag, because swapping corners earlier would make hit.index name a
    // different one.
    rect_ = rect_.normalized();
    return changed_;
}

ImagePointF Rectangle::snapped(const ImagePointF& point) const
{
    // With working pixels 4 image pixels wide, x = 10 becomes 2.5, rounds to 3 and comes back as
    // 12.
    return snap_ == Snap::Off ? point : fromWorkingResolution(roundHalfUp(toWorkingResolution(point)));
}

} // namespace ov
