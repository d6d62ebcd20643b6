#pragma once

#include "support/Image.h"

#include <cstdint>
#include <string>

namespace bench {

/// The greys of a marks image. Any other grey leaves its pixel unassigned.
inline constexpr std::uint8_t keepMark = 255;
inline constexpr std::uint8_t blendMark = 128;
inline constexpr std::uint8_t deleteMark = 0;

/// A picture, and marks of the same size that decide all of it.
struct Scene {
    ColourImage picture;
    GreyImage marks;
};

/// Throws std::runtime_error when a file cannot be read, or the sizes differ.
Scene readScene(const std::string& picturePath, const std::string& marksPath);

/// A furry object before a mottled background; always the same.
Scene madeUpScene();

/// `scene` at another size, with a little noise so that an enlargement is not unnaturally smooth.
Scene resized(const Scene& scene, int width, int height);

/// The stroke of a brush `width` pixels wide that follows the inside of the outline of `mark`, as a mask.
GreyImage outlineStroke(const GreyImage& marks, std::uint8_t mark, int width);

} // namespace bench
