#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

/// Pixels row by row, without gaps.
template <typename Pixel>
struct Image {
    Image() = default;
    Image(int width, int height) : width(width), height(height), pixels(std::size_t(width) * height) {}

    Pixel& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const Pixel& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    int rowBytes() const { return width * int(sizeof(Pixel)); }

    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
};

/// Blue, green, red, alpha, like the application's images.
using ColourImage = Image<std::array<std::uint8_t, 4>>;
/// The same with 16-bit channels.
using DeepImage = Image<std::array<std::uint16_t, 4>>;
using GreyImage = Image<std::uint8_t>;

} // namespace bench
