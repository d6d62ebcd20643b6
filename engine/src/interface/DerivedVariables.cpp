/*
 * Works out raw values that depend on other variables of the registry, read afresh on each call so
 * that a result cannot go stale. Smoothing and spacing share one formula, edge width times factor
 * times a power of two; the colour bits fall as the contrast rises.
 */
#include "interface/DerivedVariables.h"

#include "interface/Variables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pellux {

namespace {

constexpr int minSpacing = 2;
constexpr int bitsPerChannel = 8;

double scaledWidth(int edgeWidth, float factor, double octaves)
{
    return std::ceil(static_cast<double>(static_cast<float>(edgeWidth) * factor) * std::pow(2.0, octaves));
}

int smoothingFor(float factor, int edgeWidth, int texture)
{
    if (factor < 1)
        return 0;
    // Factor 1, edge width 2 and texture 1 give 2 * 2^0.5 = 2.83, rounded up to 3, less 1 = 2.
    return std::max(1, saturate<int>(scaledWidth(edgeWidth, factor, texture - 0.5) - 1));
}

float spacingFor(float factor, int edgeWidth, int texture)
{
    return static_cast<float>(
        std::max(minSpacing, saturate<int>(scaledWidth(edgeWidth, factor, texture * 0.5))));
}

} // namespace

int VarSmoothing::rawValue() const
{
    return smoothingFor(value, registry->inFocusEdgeWidth.rawValue(), registry->textureFilter.rawValue());
}

std::string VarSmoothing::text() const
{
    // In 64 bits the added 1 cannot overflow, even when the raw value has saturated.
    const std::int64_t raw = rawValue();
    return raw == 0 ? "Off" : std::to_string(raw + 1);
}

std::pair<int, int> VarSmoothing::rawLimits() const
{
    return {0, smoothingFor(max_, Variables::maxEdgeWidth, Variables::coarsestTexture)};
}

float VarRfSpacing::rawValue() const
{
    return spacingFor(value, registry->inFocusEdgeWidth.rawValue(), registry->textureFilter.rawValue());
}

std::pair<float, float> VarRfSpacing::rawLimits() const
{
    return {minSpacing, spacingFor(max_, Variables::maxEdgeWidth, Variables::coarsestTexture)};
}

int VarColourBits::rawValue() const
{
    // Value 8 at contrast 3 gives 8 - 3 + 1 = 6; the 64 bits keep extreme settings from
    // overflowing before the clamp.
    const std::int64_t bits = std::int64_t{value} - registry->edgeContrast.rawValue() + 1;
    return static_cast<int>(std::clamp<std::int64_t>(bits, 0, bitsPerChannel));
}

} // namespace pellux
