#pragma once

#include "image/OvSourceImage.h"
#include "image/PixelViews.h"

/// For the sources of `OvSourceImage` alone, so that its users need not compile GIL.
struct OvSourceImage::Buffers {
    /// The bytes of `image_`. They are written through this view: `QImage::bits()` would move them.
    gil::bgra8_view_t view8;
    /// A 16-bit master: `pixels16`, or somebody else's memory.
    gil::bgra16_view_t view16;
    gil::bgra16_image_t pixels16;
};
