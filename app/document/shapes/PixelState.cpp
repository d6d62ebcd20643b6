#include "document/shapes/PixelState.h"

#include "document/shapes/Shape.h"
#include "image/ImageDescriptors.h"

void PixelState::rasterise(const Shape& shape, const QPen& pen, const QBrush& brush)
{
    mask_ = shape.makePxSelectionQImage(pen, brush);
    if (hasMask())
        selection_ = rawImageView(mask_);
}

void PixelState::clear()
{
    mask_ = {};
    selection_ = {};
}
