/*
 * Keeps the edge-finding options in the panel's integer steps and converts them to and from the
 * engine's parameters and the stored map. Only sensitivity changes scale on the way to the engine;
 * width, texture and contrast keep their numbers. The engine is given the applied values, while
 * its own answers are set as defaults or as current values.
 */
#include "document/EDOs.h"

#include "document/WorkingResolution.h"

#include <algorithm>

namespace {

const QString SensitivityKey = QStringLiteral("sensitivity_");
const QString WidthKey = QStringLiteral("width_");
const QString TextureKey = QStringLiteral("texture_");
const QString ContrastKey = QStringLiteral("contrast_");
const QString WidthInImageCoordsKey = QStringLiteral("widthInImageCoords_");

/// The share of the engine's range that the panel's slider covers.
constexpr float sensitivityScale = 1.0f;
// 99 steps, since the range 1 to 100 starts at 1.
constexpr float SensitivitySteps = EDOs::MaxSensitivity - EDOs::MinSensitivity;

// The default handed on is the one the member already has from its initialiser, such as 50 for
// sensitivity.
void read(WkValue<int>& value, const QVariant& stored, int low, int high)
{
    value = WkValue<int>(stored, value.defaultValue(), low, high);
}

} // namespace

EDOs::EDOs(const QVariant& variant)
{
    const QVariantMap map = variant.toMap();
    read(sensitivity_, map[SensitivityKey], MinSensitivity, MaxSensitivity);
    read(width_, map[WidthKey], MinWidth, MaxWidth);
    read(texture_, map[TextureKey], FineTexture, CoarseTexture);
    read(contrast_, map[ContrastKey], LowContrast, HighContrast);
    // A missing entry reads as 0, which `rescaleWidth` treats as unknown, just like -1.
    widthInImageCoords_ = std::clamp(map[WidthInImageCoordsKey].toInt(), -1, MaxWidth * MaxDivisor);
}

QVariant EDOs::toVariant() const
{
    return QVariantMap{{SensitivityKey, sensitivity_.toVariant()},
                       {WidthKey, width_.toVariant()},
                       {TextureKey, texture_.toVariant()},
                       {ContrastKey, contrast_.toVariant()},
                       {WidthInImageCoordsKey, widthInImageCoords_}};
}

// A `QObject` cannot be copied by assignment, so each member is copied by hand, and a new one must
// be added here.
void EDOs::assign(const EDOs& other)
{
    sensitivity_ = other.sensitivity_;
    width_ = other.width_;
    texture_ = other.texture_;
    contrast_ = other.contrast_;
    widthInImageCoords_ = other.widthInImageCoords_;
}

void EDOs::forEach(void (WkValueB::*operation)())
{
    for (WkValueB* value : values())
        (value->*operation)();
}

bool EDOs::any(bool (WkValueB::*question)() const) const
{
    return std::ranges::any_of(std::array{&sensitivity_, &width_, &texture_, &contrast_}, question);
}

EdgeFindingParams EDOs::appliedParams() const
{
    return {sensitivityToEngine(sensitivity_.applied()), width_.applied(),
            static_cast<std::uint8_t>(contrast_.applied()), static_cast<std::uint8_t>(texture_.applied())};
}

void EDOs::setDefaultsFromEngine(const EdgeFindingParams& params)
{
    setFromEngine(&WkValue<int>::setDefault, params);
}

void EDOs::setCurrentFromEngine(const EdgeFindingParams& params)
{
    setFromEngine(&WkValue<int>::setCurrent, params);
}

void EDOs::setFromEngine(void (WkValue<int>::*set)(int), const EdgeFindingParams& params)
{
    (sensitivity_.*set)(sensitivityFromEngine(params.sensitivity));
    (width_.*set)(params.width);
    (texture_.*set)(params.texture);
    (contrast_.*set)(params.contrast);
}

void EDOs::rescaleWidth(int oldDivisor, int newDivisor)
{
    if (widthInImageCoords_ <= 0)
        widthInImageCoords_ = oldDivisor * width_.applied();
    // Working from the kept picture width stops rounding from piling up. Width 3 at divisor 2 is 6
    // in the picture; divisor 4 gives 6 / 4 = 1, and going back to 2 gives 3 again, where
    // rescaling the 1 would give 2.
    width_.setCurrent(std::clamp(widthInImageCoords_ / newDivisor, MinWidth, MaxWidth));
}

bool EDOs::canShowVectorEdges() const
{
    // The fraction reaches 1 only at the top setting, 100; 99 gives 98/99.
    return sensitivityToEngine(sensitivity_.current()) < 1.0f;
}

float EDOs::sensitivityToEngine(int sensitivity)
{
    return static_cast<float>(sensitivity - MinSensitivity) * sensitivityScale * (1 / SensitivitySteps);
}

// Rounding brings a setting back unchanged even if float arithmetic lands just below it: 50 goes
// out as 49/99, about 0.495, and returns as 50.
int EDOs::sensitivityFromEngine(float fraction)
{
    return roundHalfUp(fraction * SensitivitySteps / sensitivityScale + MinSensitivity);
}
