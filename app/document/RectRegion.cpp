/*
 * Builds a patch's rectangle from a corner or from a stored map, snapped to working pixels either
 * way, and writes it back under the same key.
 */
#include "document/RectRegion.h"

namespace {

const QString ShapeKey = QStringLiteral("rectangle_");

} // namespace

RectRegion::RectRegion(const ImagePointF& corner) : rectangle_(corner, ov::Rectangle::Snap::ToWorkingPixels)
{}

RectRegion::RectRegion(const QVariant& variant)
    : WkRegion(variant), rectangle_(variant.toMap().value(ShapeKey), ov::Rectangle::Snap::ToWorkingPixels)
{}

QVariant RectRegion::toVariant() const
{
    return patchToVariant(Type::RectRegion, ShapeKey, rectangle_.toVariant());
}
