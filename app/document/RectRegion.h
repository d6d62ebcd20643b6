#pragma once

#include "document/WkRegion.h"
#include "document/shapes/Rectangle.h"

/// A rectangular patch, on whole working pixels.
class RectRegion : public WkRegion {
    Q_OBJECT

public:
    /// Of no size, at the corner where the drag began.
    explicit RectRegion(const ImagePointF& corner);
    /// From the map that `toVariant` wrote.
    explicit RectRegion(const QVariant& variant);
    QVariant toVariant() const override;

    ov::Rectangle& rectangle() { return rectangle_; }
    using WkRegion::shape;
    Shape* shape() override { return &rectangle_; }

private:
    ov::Rectangle rectangle_;
};
