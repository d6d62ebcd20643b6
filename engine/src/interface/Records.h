#pragma once

// Checking the caller's records, and reading them as the engine's rectangles and arrays.

#include "pellux.h"
#include "utility/Utility.h"

namespace pellux {

/// The five values by which an entry takes an image. The engine writes only to those that it may.
inline PxImage imageRecord(int width, int height, int rowBytes, int pixelType, const void* pixels)
{
    return {width, height, rowBytes, pixelType, const_cast<void*>(pixels)};
}

/// Positive, and small enough for a pixel of the padded image to be addressed by an int.
bool isValidSize(int width, int height);

/// Has a valid size, pixels, and rows long enough for its pixel type.
bool isValid(const PxImage& image);

/// Not null, no negative size, a far corner that an int can hold, and, with a mask, rows long enough.
bool isValid(const PxSelection* selection);

bool isValid(const PxAnalysisParameters& parameters);

Rect boundsOf(const PxRect& rect);
Rect boundsOf(const PxSelection& selection);
Rect boundsOf(const PxImage& image);

/// An array over the pixels of a valid image.
template <typename Pixel>
Array2<Pixel> arrayOver(const PxImage& image)
{
    return wrapArray(static_cast<Pixel*>(image.data), boundsOf(image), image.rowBytes / sizeof(Pixel));
}

/// The engine's reading of a valid selection. The mask stays in the caller's memory.
class SelectionRegion {
public:
    explicit SelectionRegion(const PxSelection& selection);

    const Rect& bounds() const { return bounds_; }

    /// Null when the whole rectangle is selected.
    const ByteArray* mask() const { return hasMask_ ? &mask_ : nullptr; }

private:
    Rect bounds_;
    bool hasMask_;
    ByteArray mask_;
};

} // namespace pellux
