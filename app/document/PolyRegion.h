#pragma once

#include "document/WkRegion.h"
#include "document/shapes/Polygon.h"

/// A patch bounded by a closed polygon.
class PolyRegion : public WkRegion {
    Q_OBJECT

public:
    /// With its first vertex.
    explicit PolyRegion(const ImagePointF& first);
    /// From the map that `toVariant` wrote.
    explicit PolyRegion(const QVariant& variant);
    QVariant toVariant() const override;

    ov::Polygon& polygon() { return poly_; }
    using WkRegion::shape;
    Shape* shape() override { return &poly_; }

private:
    ov::Polygon poly_;
};
