#pragma once

#include "document/WkRegion.h"
#include "document/shapes/Brushing.h"

/// A painted patch. Its mask is tied to the working resolution, so it does not outlive the engine session.
class BrushRegion : public WkRegion {
    Q_OBJECT

public:
    /// From a copy of a finished stroke.
    explicit BrushRegion(const Brushing& stroke);
    /// From the map that `toVariant` wrote.
    explicit BrushRegion(const QVariant& variant);
    QVariant toVariant() const override;
    /// Its bitmap, a bit a working pixel, is made as the stream comes to it.
    QVariant toVariantMadeWhenWritten() const override;
    bool fitsWorkingSize(const QSize& workingSize) const override;

    Brushing& brushing() { return brushing_; }
    using WkRegion::shape;
    Shape* shape() override { return &brushing_; }
    bool isBrushRegion() const override { return true; }

private:
    Brushing brushing_;
};
