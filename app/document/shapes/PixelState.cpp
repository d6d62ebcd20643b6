/*
 * Makes and keeps a shape's mask: rasterise does it in one go, while make and take split it, so
 * that the costly part can run on another thread.
 */
#include "document/shapes/PixelState.h"

#include "document/shapes/Shape.h"
#include "image/ImageDescriptors.h"

#include <new>
#include <utility>

PixelState::Made PixelState::make(const std::function<QImage()>& maker)
{
    try {
        return {maker(), false};
    } catch (const std::bad_alloc&) {
        return {{}, true};
    }
}

void PixelState::rasterise(const Shape& shape, const QPen& pen, const QBrush& brush)
{
    take(make(shape.pxSelectionMaker(pen, brush)));
}

void PixelState::take(Made made)
{
    mask_ = std::move(made.mask);
    foundNoRoom_ = made.foundNoRoom;
    // Built from the member after the move, so that it describes the image kept here.
    selection_ = hasMask() ? rawImageView(mask_) : PxSelection{};
}

void PixelState::clear()
{
    mask_ = {};
    selection_ = {};
    foundNoRoom_ = false;
}
