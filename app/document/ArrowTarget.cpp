/*
 * Rebuilds stored objects as one of four concrete kinds and supplies what those kinds share: the
 * type entry that starts each map, the announcement of a picked patch and the outline colour.
 */
#include "document/ArrowTarget.h"

#include "document/BrushRegion.h"
#include "document/ForcedEdge.h"
#include "document/PolyRegion.h"
#include "document/RectRegion.h"
#include "document/WkModel.h"
#include "support/OvAppPrefsStore.h"

namespace {

const QString TypeKey = QStringLiteral("type");

} // namespace

std::unique_ptr<ArrowTarget> ArrowTarget::createFromVariant(const QVariant& variant)
{
    // A map without the type entry reads as 0 and so becomes a `RectRegion`; only a number outside
    // 0 to 3 reaches the null below.
    switch (static_cast<Type>(variant.toMap().value(TypeKey).toInt())) {
    case Type::RectRegion:
        return std::make_unique<RectRegion>(variant);
    case Type::PolyRegion:
        return std::make_unique<PolyRegion>(variant);
    case Type::BrushRegion:
        return std::make_unique<BrushRegion>(variant);
    case Type::ForcedEdge:
        return std::make_unique<ForcedEdge>(variant);
    }
    return nullptr;
}

QVariantMap ArrowTarget::mapOfType(Type type)
{
    return {{TypeKey, static_cast<int>(type)}};
}

void ArrowTarget::announceIfRegion()
{
    if (WkRegion* patch = asRegion())
        WkModel::theModel()->announceActiveRegionReady(patch);
}

QColor ArrowTarget::colour() const
{
    return userColour(isActive() ? UserColour::ActiveOutline : UserColour::Outline);
}
