#pragma once

#include <cstdint>

namespace tarvik::utility {

/// A pixel as it lies in the caller's memory: three colour channels in the caller's order (blue,
/// green, red for 8-bit images), then alpha. Not initialised unless asked: `Colour<T>{}`.
template <typename T>
struct Colour {
    T channel[4];

    constexpr T& operator[](int index) { return channel[index]; }
    constexpr const T& operator[](int index) const { return channel[index]; }
    constexpr T& alpha() { return channel[3]; }
    constexpr const T& alpha() const { return channel[3]; }

    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

using Colour8 = Colour<std::uint8_t>;
using Colour16 = Colour<std::uint16_t>;

/// What differs between the three colour formats; `Format` is the pixel type 1, 2 or 3.
template <int Format>
struct PixelFormat;

template <typename T, int Maximum>
struct PixelFormatOf {
    using Channel = T;
    using Pixel = Colour<T>;
    /// The brightest channel value, and the alpha of an opaque pixel.
    static constexpr int maximum = Maximum;
};

template <>
struct PixelFormat<1> : PixelFormatOf<std::uint8_t, 255> {};
template <>
struct PixelFormat<2> : PixelFormatOf<std::uint16_t, 65535> {};
template <>
struct PixelFormat<3> : PixelFormatOf<std::uint16_t, 32768> {};

} // namespace tarvik::utility
