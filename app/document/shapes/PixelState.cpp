#include "document/shapes/PixelState.h"

#include "document/shapes/Shape.h"
#include "image/ImageDescriptors.h"

#include <new>

void PixelState::rasterise(const Shape& shape, const QPen& pen, const QBrush& brush)
{
    try {
        mask_ = shape.makePxSelectionQImage(pen, brush);
        foundNoRoom_ = false;
    } catch (const std::bad_alloc&) {
        mask_ = {};
        foundNoRoom_ = true;
    }
    if (hasMask())
        selection_ = rawImageView(mask_);
}

void PixelState::clear()
{
    mask_ = {};
    selection_ = {};
    foundNoRoom_ = false;
}
