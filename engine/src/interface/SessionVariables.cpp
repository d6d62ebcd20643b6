// A session's tuning variables: their defaults, what the caller sees of them, and what the analysis gets.

#include "interface/PxInSession.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int segmentationLevel = 4;

} // namespace

void PxInSession::startVariables(const PxAnalysisParameters* parameters)
{
    variables = registry_.published.data();
    numVariables = static_cast<int>(registry_.published.size());
    resetVariables();
    if (parameters)
        setAnalysisParameters(*parameters);
    registry_.markDefaults();
    registry_.refresh();
}

void PxInSession::resetVariables()
{
    registry_.setDefaults(std::max(width, height));
    publishVariables();
}

void PxInSession::publishVariables()
{
    registry_.refresh();
    sensitivity = 1 - tarvik::utility::clampFraction(registry_.imageTol.fraction());
    edgeWidth = static_cast<unsigned>(registry_.inFocusEdgeWidth.rawValue());
    contrast = static_cast<std::uint8_t>(registry_.edgeContrast.rawValue());
    texture = static_cast<std::uint8_t>(registry_.textureFilter.rawValue());
}

void PxInSession::setAnalysisParameters(const PxAnalysisParameters& parameters)
{
    registry_.imageTol.setFraction(1 - parameters.sensitivity);
    registry_.inFocusEdgeWidth.value = static_cast<float>(parameters.edgeWidth);
    registry_.edgeContrast.value = parameters.contrast;
    registry_.textureFilter.value = parameters.texture;
    registry_.refresh();

    // The caller reads back exactly what it gave, not what a round trip through a logarithm makes of it.
    sensitivity = parameters.sensitivity;
    edgeWidth = parameters.edgeWidth;
    contrast = parameters.contrast;
    texture = parameters.texture;
}

PxStatus PxInSession::setVariable(const char* name, float fraction)
{
    if (isSubSession() || !std::isfinite(fraction) || !findVariable(name))
        return PxRefused;
    registry_[name].setFraction(fraction);
    publishVariables();
    return PxOk;
}

const PxVariable* PxInSession::findVariable(const char* name) const
{
    try {
        return &registry_.published[registry_.indexOf(name)];
    } catch (const pellux::Variables::VariableNotFound&) {
        return nullptr;
    }
}

void PxInSession::applyVariables()
{
    classification::SegmentationSettings& settings = classification_.settings;
    settings.colourBits = registry_.colourBits.boundedValue();
    settings.featureTolerance = registry_.featureTol.boundedValue();
    settings.imageTolerance = registry_.imageTol.boundedValue();
    settings.focus = registry_.focus.boundedValue();
    settings.interpolation = registry_.interpolation.boundedValue();
    settings.spacing = static_cast<int>(registry_.resolution.boundedValue());
    settings.overlap = registry_.overlap.boundedValue();
    settings.level = segmentationLevel;
    settings.edgeWidth = registry_.inFocusEdgeWidth.boundedValue();
    settings.blendMode = registry_.blendMode.boundedValue();
    settings.foregroundSampling = registry_.foregroundSampling.boundedValue();
    settings.backgroundSampling = registry_.backgroundSampling.boundedValue();
    classification_.textureSize = registry_.texture.boundedValue();
    classification_.rankFraction = registry_.rankFraction.boundedValue();
    classification_.maxBits = registry_.maxBits.boundedValue();
}
