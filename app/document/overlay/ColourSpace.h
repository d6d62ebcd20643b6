#pragma once

#include <QColor>
#include <QRgb>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

/// Conversions between 8-bit RGB and hue, lightness and saturation. The colour map and the highlight both go
/// through `toHls`, so a colour picked on the map always finds its own pixels again. Safe on any thread.
namespace Nb::colour {

/// An axis of the colour workspace. The first three are in the order of an HLS triple.
enum channel : int { hue = 0, lightness = 1, saturation = 2, red = 3, green = 4, blue = 5, nonRgb = 1000 };

enum space : int { hls = 0, rgb = 1 };

/// The number of values that a channel can take.
inline constexpr int channelValueCount = 256;

using Triple = std::array<unsigned char, 3>;

constexpr bool isHlsChannel(channel c)
{
    return c >= hue && c <= saturation;
}

constexpr bool isRgbChannel(channel c)
{
    return c >= red && c <= blue;
}

/// Whether the two are different channels of one colour space.
constexpr bool arePlane(channel first, channel second)
{
    return first != second &&
           ((isHlsChannel(first) && isHlsChannel(second)) || (isRgbChannel(first) && isRgbChannel(second)));
}

namespace detail {

inline unsigned char toByte(float value)
{
    return static_cast<unsigned char>(static_cast<int>(value));
}

/// The hue in sixths of the circle, for a colour that is no grey.
inline float hueInSixths(float r, float g, float b, float largest, float spread)
{
    constexpr float tolerance = 0.001f;
    const float rc = (largest - r) / spread;
    const float gc = (largest - g) / spread;
    const float bc = (largest - b) / spread;
    const float h = largest - r < tolerance ? bc - gc : largest - g < tolerance ? 2 + rc - bc : 4 + gc - rc;
    return h < 0 ? h + 6 : h;
}

/// One RGB component, given the darkest and lightest it can be and its distance round the hue circle.
inline float componentAt(float sixths, float low, float high)
{
    const float t = sixths > 6 ? sixths - 6 : sixths < 0 ? sixths + 6 : sixths;
    if (t < 1)
        return low + (high - low) * t;
    if (t < 3)
        return high;
    return t < 4 ? low + (high - low) * (4 - t) : low;
}

} // namespace detail

/// `maxValue` stands for full intensity on both sides. Greys have hue and saturation 0. Every result is
/// truncated. Always inlined: it runs once a pixel, and passing three bytes through a call is five times as
/// slow.
[[gnu::always_inline]] inline Triple toHls(Triple colour, float maxValue = 255)
{
    const float unit = 1 / maxValue;
    const float r = colour[0] * unit;
    const float g = colour[1] * unit;
    const float b = colour[2] * unit;
    const float largest = std::max({r, g, b});
    const float smallest = std::min({r, g, b});
    const float spread = largest - smallest;
    const float l = (largest + smallest) * 0.5f;
    if (spread <= std::numeric_limits<float>::epsilon())
        return {0, detail::toByte(maxValue * l), 0};

    const float s = spread / (l < 0.5f ? largest + smallest : 2 - largest - smallest);
    const float h = detail::hueInSixths(r, g, b, largest, spread) * (1.0f / 6);
    return {detail::toByte(h * maxValue), detail::toByte(maxValue * l), detail::toByte(s * maxValue)};
}

/// The way back from `toHls`. Both truncate, so a round trip may lose a level or two.
inline Triple toRgb(Triple colour, float maxValue = 255)
{
    const float unit = 1 / maxValue;
    const float h = colour[hue] * unit * 6;
    const float l = colour[lightness] * unit;
    const float s = colour[saturation] * unit;
    const float high = l <= 0.5f ? l * (1 + s) : l + s - l * s;
    const float low = 2 * l - high;
    const auto component = [&](float sixths) {
        return detail::toByte((s == 0 ? l : detail::componentAt(sixths, low, high)) * maxValue);
    };
    return {component(h + 2), component(h), component(h - 2)};
}

/// Converts three bytes in place. Equal spaces leave them as they are.
inline void convert(unsigned char* triple, float maxValue, space from, space to)
{
    if (from == to)
        return;
    const Triple given{triple[0], triple[1], triple[2]};
    std::ranges::copy(to == hls ? toHls(given, maxValue) : toRgb(given, maxValue), triple);
}

/// The three channels of the space that `member` belongs to; `componentIndex` finds one of them.
[[gnu::always_inline]] inline Triple componentsOf(QRgb colour, channel member)
{
    const Triple bytes{static_cast<unsigned char>(qRed(colour)), static_cast<unsigned char>(qGreen(colour)),
                       static_cast<unsigned char>(qBlue(colour))};
    return isHlsChannel(member) ? toHls(bytes) : bytes;
}

constexpr int componentIndex(channel c)
{
    return isHlsChannel(c) ? c : isRgbChannel(c) ? c - red : 0;
}

/// The place in a `Triple` that is neither of two different places.
constexpr int remainingComponent(int first, int second)
{
    return 3 - first - second;
}

/// One channel of a colour, alpha ignored. Anything that is no channel gives the red byte.
inline unsigned char channelValue(QRgb colour, channel c)
{
    return componentsOf(colour, c)[componentIndex(c)];
}

inline unsigned char channelValue(const QColor& colour, channel c)
{
    return channelValue(colour.rgb(), c);
}

} // namespace Nb::colour
