#pragma once

#include "document/shapes/Shape.h"

#include <QBitmap>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QVariant>

/// A brush stroke: a one-bit mask of the working image's size, painted with the shared brush size.
/// Callers give points in image coordinates.
class Brushing : public Shape {
public:
    /// An empty stroke. The model must hold an image.
    explicit Brushing(const QColor& colour);
    /// From the map that `toVariant` wrote. Without a bitmap the mask is null and covers nothing. Throws
    /// `std::bad_alloc` where the mask finds no room.
    explicit Brushing(const QVariant& variant);
    Brushing(const Brushing& other) = default;
    /// Has the painted area repainted.
    ~Brushing() override;
    /// Throws `std::bad_alloc` where the mask's bitmap finds no room.
    QVariant toVariant() const;
    /// The same, with the bitmap left as a `VariantToCome` that makes it as it is written, and throws there
    /// where it finds no room. The mask must stay as it is until then.
    QVariant toVariantWithBitmapToCome() const;

    /// `Format_Mono`; a painted pixel is index 1.
    const QImage& mask() const { return mask_; }
    /// Replaces the whole mask by a one-bit image of the working size whose painted pixels are index 1.
    void setMask(const QImage& mask);

    /// Paints a dot. The bounds start afresh, but earlier pixels stay until `clear`.
    void beginStroke(const ImagePointF& point);
    /// Paints a straight segment from the last painted point.
    void strokeTo(const ImagePointF& point);
    /// Shows a straight segment from the last painted point without painting it.
    void moveStrokeEnd(const ImagePointF& point);
    /// Shows the pending segment at the brush size as it is now, which is the size that will paint it.
    void followBrushSize();
    void clear();

    /// Empty while nothing is painted.
    ImageRectF boundingRect() const override;
    bool contains(const ImagePointF& point) const override;
    void draw(QPainter& painter, const ImageRectF& visible, Face face, UseColour useColour,
              double lineScale) const override;
    /// The painted area with a margin of one pixel. Null when that misses the mask; pen and brush play no
    /// part. Throws `std::bad_alloc` where this mask, or the one painted on, found no room.
    MaskMaker pxSelectionMaker(const QPen& pen, const QBrush& brush) const override;
    /// The bounds follow the traced outline.
    void syncPerimeterOutline(const PxSession* session) override;
    ShapeHit hitTest(const ImagePointF& point) const override;

    // A stroke cannot be dragged.
    void startDrag(ShapeHit&, const ImagePointF&) override {}
    void dragTo(ShapeHit&, const ImagePointF&) override {}
    bool endDrag(ShapeHit&, const ImagePointF&) override { return false; }

private:
    QRectF dotRect(const QPointF& centre) const;
    QRectF segmentRect(const QPointF& from, const QPointF& to, double width) const;
    ImageRectF pendingSegmentArea() const;
    void drawMask(QPainter& painter, const ImageRectF& area) const;
    void drawPendingSegment(QPainter& painter) const;
    /// Throws `std::bad_alloc` where it finds no room.
    QBitmap bitmap() const;
    QVariant toVariantWith(const QVariant& bitmap) const;

    QImage mask_;
    /// The mask found no room, and what was painted is lost.
    bool foundNoRoom_ = false;
    QPainterPath path_; ///< The centre line, in image coordinates. "Reduced" values are in working pixels.
    QRectF boundingReducedRect_;
    QPointF lastReducedPoint_;
    QPointF reducedSegmentEnd_; ///< Differs from the last point while a straight segment is pending.
    /// The pen width that the pending segment is shown with, and that its area on the canvas was told for.
    /// The brush size may have changed since.
    double segmentWidth_ = 0;
    QColor color_;
};

/// Paints one dab with the painter's pen on a mask, exactly as a stroke that begins at `point` does.
void paintDot(QPainter& painter, const QPointF& point);
