/*
 * Carries edge-blending options to and from nested variant maps. `BlendingStuff` puts the options
 * under one key of an outer map, and the private `BlendOpts` constructor reads back the keys that
 * `optionsToVariant` writes, so a setting has to be added on both sides to survive a save.
 */
#include "document/BlendingStuff.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

const QString OptionsKey = QStringLiteral("bos_");
const QString AutoBlueWidthKey = QStringLiteral("autoBlueWidthF_");
const QString BlendRatioKey = QStringLiteral("blendRatioF_");
const QString IsTrackingKey = QStringLiteral("isPatchBlendRatioTrackingImage_");
const QString FeatherKey = QStringLiteral("feather_");
const QString IsChoicesKey = QStringLiteral("isChoices_");
const QString Choices1Key = QStringLiteral("choices1F_");
const QString Choices2Key = QStringLiteral("choices2F_");
const QString IsMembraneKey = QStringLiteral("isMembrane_");
const QString Membrane1Key = QStringLiteral("membrane1F_");
const QString IsUniformBgKey = QStringLiteral("isUniformBg_");
const QString FgCheckedKey = QStringLiteral("fgChecked_");
const QString FgOverrideKey = QStringLiteral("fgOverride_");
const QString BgCheckedKey = QStringLiteral("bgChecked_");
const QString BgOverrideKey = QStringLiteral("bgOverride_");

/// For the settings that older projects lack.
constexpr double MidRange = 0.5;

// NaN is caught first because every comparison with it is false, so the clamp would let it
// through. With the default limit a stored 1.7 gives 1 and -0.2 gives 0; a missing or unreadable
// number gives 0.
float clampedFloat(const QVariant& stored, double high = 1)
{
    const double value = stored.toDouble();
    return std::isnan(value) ? 0.0f : static_cast<float>(std::clamp(value, 0.0, high));
}

// `QT_TRANSLATE_NOOP` at the callers only marks the literal for the translation tools. The lookup
// happens here, at run time, and needs the same "WkColor" context to find it.
WkColor overrideColour(const QColor& colour, const char* name)
{
    return {colour, QString::fromLatin1(name), QCoreApplication::translate("WkColor", name), false};
}

} // namespace

BlendOpts::BlendOpts()
    : fgOverride_(overrideColour(Qt::white, QT_TRANSLATE_NOOP("WkColor", "Foreground Override"))),
      bgOverride_(overrideColour(Qt::black, QT_TRANSLATE_NOOP("WkColor", "Background Override")))
{}

BlendOpts::BlendOpts(const QVariant& variant) : BlendOpts(variant.toMap()) {}

// A missing key gives 0 or false, not the initialiser in the class: without its entry the blend
// ratio becomes 0, not 0.2. Only the three settings read with `MidRange` fall back to 0.5.
BlendOpts::BlendOpts(const QVariantMap& map)
    : autoBlueWidthF_(clampedFloat(map[AutoBlueWidthKey], MaxAutoBlueWidth)),
      blendRatioF_(clampedFloat(map[BlendRatioKey])),
      isPatchBlendRatioTrackingImage_(map[IsTrackingKey].toBool()), feather_(map[FeatherKey].toInt()),
      isChoices_(map[IsChoicesKey].toBool()), choices1F_(clampedFloat(map.value(Choices1Key, MidRange))),
      choices2F_(clampedFloat(map.value(Choices2Key, MidRange))), isMembrane_(map[IsMembraneKey].toBool()),
      membrane1F_(clampedFloat(map.value(Membrane1Key, MidRange))),
      isUniformBg_(map[IsUniformBgKey].toBool()), fgChecked_(map[FgCheckedKey].toBool()),
      fgOverride_(map[FgOverrideKey]), bgChecked_(map[BgCheckedKey].toBool()), bgOverride_(map[BgOverrideKey])
{}

// A variant that holds no map, or a map without this entry, ends up as an empty options map, so
// construction still succeeds.
BlendingStuff::BlendingStuff(const QVariant& variant) : bos_(variant.toMap().value(OptionsKey)) {}

QVariant BlendingStuff::toVariant() const
{
    return QVariantMap{{OptionsKey, optionsToVariant()}};
}

QVariant BlendingStuff::optionsToVariant(const BlendOpts& options)
{
    // Widening a float to double is exact, so `clampedFloat` gets the same float back when it
    // narrows an in-range value.
    return QVariantMap{{AutoBlueWidthKey, double{options.autoBlueWidthF_}},
                       {BlendRatioKey, double{options.blendRatioF_}},
                       {IsTrackingKey, options.isPatchBlendRatioTrackingImage_},
                       {FeatherKey, options.feather_},
                       {IsChoicesKey, options.isChoices_},
                       {Choices1Key, double{options.choices1F_}},
                       {Choices2Key, double{options.choices2F_}},
                       {IsMembraneKey, options.isMembrane_},
                       {Membrane1Key, double{options.membrane1F_}},
                       {IsUniformBgKey, options.isUniformBg_},
                       {FgCheckedKey, options.fgChecked_},
                       {FgOverrideKey, options.fgOverride_.toVariant()},
                       {BgCheckedKey, options.bgChecked_},
                       {BgOverrideKey, options.bgOverride_.toVariant()}};
}
