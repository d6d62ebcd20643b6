/*
 * Builds the status image from a picture's alpha and owns its bytes. The base record points into
 * the buffer, so statusArray() and the caller's handle see the same memory.
 */
#include "interface/PxInImage.h"

#include "interface/Records.h"

#include <algorithm>
#include <cstddef>

using namespace tarvik::utility;

namespace {

/// Lets the caller show the statuses as an indexed image without copying them.
constexpr int rowAlignment = 4;

template <int Format>
void markOpaquePixels(ByteArray status, const PxImage& picture)
{
    using Pixel = typename PixelFormat<Format>::Pixel;
    const Array2<Pixel> pixels = pellux::arrayOver<Pixel>(picture);
    for (int row = 0; row < picture.height; ++row) {
        const Pixel* line = rowPointer(pixels, row);
        std::transform(line, line + picture.width, rowPointer(status, row), [](const Pixel& pixel) {
            // Only full alpha counts as opaque; one step below the maximum is already outside.
            return pixel.alpha() == PixelFormat<Format>::maximum ? PxStUnassigned : PxStOutside;
        });
    }
}

} // namespace

// Rows are padded to a multiple of 4: width 5 gives (5 + 3) / 4 * 4 = 8 bytes. The base comes
// first, because the buffer's size uses its rowBytes and height; `data` stays null until the
// buffer exists.
PxInImage::PxInImage(PxContext& context, const PxImage& picture)
    : PxImage{picture.width, picture.height, (picture.width + rowAlignment - 1) / rowAlignment * rowAlignment,
              PxPixelByte, nullptr},
      PxSigned(this), context_(context), buffer_(static_cast<std::size_t>(rowBytes) * height, PxStOutside)
{
    data = buffer_.data();
    switch (picture.pixelType) {
    case PxPixelColour8:
        markOpaquePixels<PxPixelColour8>(statusArray(), picture);
        break;
    case PxPixelColour16:
        markOpaquePixels<PxPixelColour16>(statusArray(), picture);
        break;
    case PxPixelColour15:
        markOpaquePixels<PxPixelColour15>(statusArray(), picture);
        break;
    default:
        // Fills the picture's bounds only, so the padding bytes keep PxStOutside.
        fill(statusArray(), pellux::boundsOf(picture), PxStUnassigned);
    }
}

bool PxInImage::hasAlpha(int pixelType)
{
    return PxBytesPerPixel(pixelType) > 1;
}

ByteArray PxInImage::statusArray() const
{
    return pellux::arrayOver<std::uint8_t>(*this);
}
