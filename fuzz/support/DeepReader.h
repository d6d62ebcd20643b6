#pragma once

#include "image/ImageError.h"
#include "image/PixelViews.h"
#include "support/Input.h"
#include "support/Require.h"

namespace fuzz {

/// Reads `bytes` with a `PngReader` or a `TiffReader`, at 8 bits where the header says so and otherwise at
/// 16, as the application does: the check of the stored data comes before the picture is allocated, so a
/// header that claims more than its file holds costs nothing. The reader may only fail with an `ImageError`.
template <class Reader>
void readPicture(const QByteArray& bytes)
try {
    InputFile file(bytes);
    Reader reader(file);
    const QSize size = reader.size();
    require(!size.isEmpty(), "an accepted header has a size");
    if (reader.bitsPerSample() == 8) {
        reader.requireReadable(8);
        gil::bgra8_image_t pixels(size.width(), size.height());
        reader.read8(gil::view(pixels));
    } else {
        require(sizeOf(reader.read16()) == size, "the picture has the size of its header");
    }
} catch (const ImageError&) {
}

} // namespace fuzz
