#pragma once

#include "document/shapes/Shape.h"

#include <QVariant>

namespace ov {

/// An upright rectangle dragged out on the image: a patch, the preview rectangle or the zoom band.
class Rectangle : public Shape {
public:
    /// The values are stored in projects.
    enum class Snap { Off = 0, ToWorkingPixels = 1 };

    /// A rectangle of no size at the corner where a drag began.
    Rectangle(const ImagePointF& corner, Snap snap);
    /// From the map that `toVariant` wrote. The caller, not the map, decides about snapping.
    Rectangle(const QVariant& variant, Snap snap);
    QVariant toVariant() const;

    /// Moves the free corner. The rectangle is clipped to the image, and is (0, 0, -1, -1) while none of
    /// it lies there.
    void moveCornerTo(const ImagePointF& point);

    ImageRectF boundingRect() const override { return rect_; }
    bool contains(const ImagePointF& point) const override { return rect_.contains(point); }
    void draw(QPainter& painter, const ImageRectF& visible, Face face, UseColour useColour,
              double lineScale) const override;
    /// Corners are numbered clockwise from the top left.
    ShapeHit hitTest(const ImagePointF& point) const override;
    void startDrag(ShapeHit& hit, const ImagePointF& point) override;
    void dragTo(ShapeHit& hit, const ImagePointF& point) override;
    bool endDrag(ShapeHit& hit, const ImagePointF& point) override;

protected:
    std::shared_ptr<const Shape> copyForMask() const override
    {
        return std::make_shared<const Rectangle>(*this);
    }

private:
    ImagePointF snapped(const ImagePointF& point) const;

    Snap snap_;
    ImagePointF corner1_; ///< The fixed corner.
    ImageRectF rect_;     ///< Inside out while a corner is dragged past its opposite.
};

} // namespace ov
