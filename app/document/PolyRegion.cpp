/*
 * Keeps the polygon under one key of the patch's map; reading and writing share `ShapeKey`, so
 * changing it loses polygons already written.
 */
#include "document/PolyRegion.h"

namespace {

const QString ShapeKey = QStringLiteral("poly_");

} // namespace

PolyRegion::PolyRegion(const ImagePointF& first) : poly_(first, ov::Polygon::Openness::Closed) {}

PolyRegion::PolyRegion(const QVariant& variant) : WkRegion(variant), poly_(variant.toMap().value(ShapeKey)) {}

QVariant PolyRegion::toVariant() const
{
    return patchToVariant(Type::PolyRegion, ShapeKey, poly_.toVariant());
}
