#pragma once

#include "image/ImageError.h"
#include "image/PixelViews.h"
#include "support/Input.h"
#include "support/Require.h"

namespace fuzz {

/// A header of a few bytes may rightly claim gigabytes. Reading such a picture only wastes the run's time.
constexpr qint64 mostPixels = 1 << 16;

/// Reads `bytes` with a `PngReader` or a `TiffReader`, at 8 bits where the header says so and otherwise at
/// 16. The reader may only fail with an `ImageError`.
template <class Reader>
void readPicture(const QByteArray& bytes)
try {
    InputFile file(bytes);
    Reader reader(file);
    const QSize size = reader.size();
    require(!size.isEmpty(), "an accepted header has a size");
    if (qint64(size.width()) * size.height() > mostPixels)
        return;
    if (reader.bitsPerSample() == 8) {
        gil::bgra8_image_t pixels(size.width(), size.height());
        reader.read8(gil::view(pixels));
    } else {
        require(sizeOf(reader.read16()) == size, "the picture has the size of its header");
    }
} catch (const ImageError&) {
}

} // namespace fuzz
