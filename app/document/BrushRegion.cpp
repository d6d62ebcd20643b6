/*
 * Stores a painted patch as the base class's map plus the stroke under its own key; the two
 * writers differ only in when the bitmap is made.
 */
#include "document/BrushRegion.h"

namespace {

const QString ShapeKey = QStringLiteral("brushing_");

} // namespace

BrushRegion::BrushRegion(const Brushing& stroke) : brushing_(stroke) {}

BrushRegion::BrushRegion(const QVariant& variant)
    : WkRegion(variant), brushing_(variant.toMap().value(ShapeKey))
{}

QVariant BrushRegion::toVariant() const
{
    return patchToVariant(Type::BrushRegion, ShapeKey, brushing_.toVariant());
}

QVariant BrushRegion::toVariantMadeWhenWritten() const
{
    return patchToVariant(Type::BrushRegion, ShapeKey, brushing_.toVariantWithBitmapToCome());
}

bool BrushRegion::fitsWorkingSize(const QSize& workingSize) const
{
    // Width and height must both match exactly.
    return brushing_.mask().size() == workingSize;
}
