#pragma once

#include "image/ImageError.h"
#include "image/PixelViews.h"
#include "support/Input.h"
#include "support/Require.h"

namespace fuzz {

/// A header of a few bytes may rightly claim gigabytes. Reading such a picture only wastes the run's time.
constexpr qint64 mostPixels = 1 << 16;

/// Reads `bytes` with a `PngReader` or a `TiffReader`, which may only fail with an `ImageError`.
template <class Reader>
void readDeepPicture(const QByteArray& bytes)
try {
    InputFile file(bytes);
    Reader reader(file);
    const QSize size = reader.size();
    require(!size.isEmpty(), "an accepted header has a size");
    if (qint64(size.width()) * size.height() <= mostPixels)
        require(sizeOf(reader.read16()) == size, "the picture has the size of its header");
} catch (const ImageError&) {
}

} // namespace fuzz
