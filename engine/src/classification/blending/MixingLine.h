#pragma once

// The colour arithmetic that binary averaging and palette matting share.

#include "classification/blending/RegionSampler.h"
#include "utility/Utility.h"

#include <algorithm>
#include <cmath>

namespace classification {

/// Three channels in the units of the output's format.
using Rgb = Vec<float, 3>;

template <typename AnyColour>
Rgb toRgb(const AnyColour& colour)
{
    return {float(colour[0]), float(colour[1]), float(colour[2])};
}

// By value: through the references of std::min and std::max these become branches, which image noise makes
// unpredictable.
constexpr int lesser(int a, int b)
{
    return a < b ? a : b;
}

constexpr int greater(int a, int b)
{
    return a < b ? b : a;
}

constexpr int medianOf(int a, int b, int c)
{
    return greater(lesser(a, b), lesser(greater(a, b), c));
}

/// Rises from 0 to 1 with flat ends: 6x^5 - 15x^4 + 10x^3.
inline float quinticStep(float x)
{
    return x * x * x * (x * (6 * x - 15) + 10);
}

/// Truncates and clamps to the channel range of format N.
template <int N>
typename PixelFormat<N>::Channel toChannel(float value)
{
    constexpr float maximum = PixelFormat<N>::maximum;
    return typename PixelFormat<N>::Channel(value > 0 ? std::min(value, maximum) : 0);
}

/// Turns an opacity of 0..1 into an alpha by truncation, with nearly equal steps up to the maximum.
template <int N>
constexpr float alphaScale = float(PixelFormat<N>::maximum + 0.99);

/// The line in colour space from a pixel's foreground estimate to its background estimate.
class MixingLine {
public:
    /// The pixel's Keep and Delete shares pull the two estimates towards its own colour.
    MixingLine(const MixedPixel& pixel, const Rgb& own, const Rgb& foreground, const Rgb& background)
        : own_(own)
    {
        for (int k = 0; k < 3; ++k) {
            start_[k] = pixel.keepShare * own[k] + (1 - pixel.keepShare) * foreground[k];
            span_[k] = pixel.deleteShare * own[k] + (1 - pixel.deleteShare) * background[k] - start_[k];
        }
        const auto square = [&](int k) { return double(span_[k] * span_[k]); };
        squaredLength_ = float(square(2) + (square(1) + square(0)));
    }

    float squaredLength() const { return squaredLength_; }
    float length() const { return std::sqrt(squaredLength_); }

    /// Divided by squaredLength(), where `colour` lies: 0 at the foreground, 1 at the background.
    float project(const Rgb& colour) const
    {
        const auto term = [&](int k) { return (colour[k] - start_[k]) * span_[k]; };
        return term(0) + (term(1) + term(2));
    }

    /// The pixel with `backgroundShare` of the background taken out of its colour.
    template <int N>
    typename PixelFormat<N>::Pixel unmix(float backgroundShare, float opacity) const
    {
        const auto channel = [&](int k) { return toChannel<N>(own_[k] - backgroundShare * span_[k]); };
        return {{channel(0), channel(1), channel(2), toChannel<N>(opacity * alphaScale<N>)}};
    }

private:
    Rgb own_;
    Rgb start_;
    Rgb span_;
    float squaredLength_;
};

} // namespace classification
