#pragma once

#include "image/OvSourceImage.h"
#include "image/PixelViews.h"

#include <array>
#include <cstring>
#include <vector>

/// Blue, green, red, alpha.
using Pixel16 = std::array<quint16, 4>;

/// One row of a host's pixels, and the image over them.
struct HostRow {
    explicit HostRow(std::vector<Pixel16> row)
        : pixels(std::move(row)),
          image(gil::interleaved_view(pixels.size(), 1, reinterpret_cast<gil::bgra16_pixel_t*>(pixels.data()),
                                      pixels.size() * sizeof(Pixel16)),
                "host")
    {}

    std::vector<Pixel16> pixels;
    OvSourceImage image;
};

/// Row after row.
inline std::vector<Pixel16> deepPixels(const OvSourceImage& image)
{
    const PxImage master = image.masterView();
    if (PxBytesPerPixel(master.pixelType) != sizeof(Pixel16))
        return {};
    std::vector<Pixel16> pixels(master.width * master.height);
    std::memcpy(pixels.data(), master.data, pixels.size() * sizeof(Pixel16));
    return pixels;
}
