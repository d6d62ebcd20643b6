/*
 * Checks the records a caller passes in and turns them into rectangles with inclusive corners,
 * ordered row before column. The validity checks come first, since the conversions and the mask
 * view take sizes and row lengths as given.
 */
#include "interface/Records.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace pellux {

namespace {

std::int64_t lastIndex(int first, int count)
{
    // Widened to 64 bits before adding, so the sum cannot overflow. A count of 0 gives first - 1,
    // which marks an empty span.
    return std::int64_t{first} + count - 1;
}

bool isValidSpan(int first, int count)
{
    return count >= 0 && std::in_range<int>(lastIndex(first, count));
}

} // namespace

bool isValidSize(int width, int height)
{
    // The border adds one pixel on each side. A square of 46338 passes, as 46340 squared is
    // 2147395600; 46339 is refused.
    return width > 0 && height > 0 &&
           (std::int64_t{width} + 2) * (std::int64_t{height} + 2) <= std::numeric_limits<int>::max();
}

bool isValid(const PxImage& image)
{
    // The positive test guards the division below, and dividing avoids overflow in width times
    // bytes: 10 row bytes at 3 per pixel hold 3 pixels.
    const int bytesPerPixel = PxBytesPerPixel(image.pixelType);
    return image.data && isValidSize(image.width, image.height) && bytesPerPixel > 0 &&
           image.width <= image.rowBytes / bytesPerPixel;
}

bool isValid(const PxSelection* selection)
{
    return selection && isValidSpan(selection->x, selection->width) &&
           isValidSpan(selection->y, selection->height) &&
           (!selection->data || selection->width <= selection->rowBytes);
}

bool isValid(const PxAnalysisParameters& parameters)
{
    return std::isfinite(parameters.sensitivity);
}

Rect boundsOf(const PxRect& rect)
{
    // Saturation keeps a rectangle that was not checked from wrapping round.
    return makeRect(rect.y, rect.x, saturate<int>(lastIndex(rect.y, rect.height)),
                    saturate<int>(lastIndex(rect.x, rect.width)));
}

Rect boundsOf(const PxSelection& selection)
{
    return boundsOf(PxRect{selection.x, selection.y, selection.width, selection.height});
}

Rect boundsOf(const PxImage& image)
{
    return boundsOf(PxRect{0, 0, image.width, image.height});
}

SelectionRegion::SelectionRegion(const PxSelection& selection)
    : bounds_(boundsOf(selection)), hasMask_(selection.data != nullptr)
{
    // With an empty rectangle, mask() still answers non-null, but the array it points to stays
    // unset.
    if (!hasMask_ || empty(bounds_))
        return;
    auto* first = static_cast<std::uint8_t*>(const_cast<void*>(selection.data));
    mask_.reference(wrapArray(first, bounds_, selection.rowBytes));
}

} // namespace pellux
