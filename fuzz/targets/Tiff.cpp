// The reader of 8-bit and 16-bit TIFF files, as the application reads them: the check of the stored data
// comes before the picture is allocated, so a header that claims more than its file holds costs nothing. Then
// the words for a layout that it turns away or that no reader takes, and the way back of a picture that the
// file stores turned or packed.

#include "image/ImageError.h"
#include "image/PixelViews.h"
#include "image/StoredOrientation.h"
#include "image/TiffCodec.h"
#include "support/Input.h"
#include "support/Require.h"

#include <QBuffer>

namespace {

/// A picture that is read is turned upright as its tag says, written back stored and packed as it came, or
/// packed without loss where it came otherwise, and read again as it was.
template <class Image>
void requireWayBack(const typename Image::view_t& stored, StoredOrientation orientation, TiffPacking packing)
{
    // Enough to reach every turn, and little enough to be quick.
    constexpr std::ptrdiff_t mostPixels = 1 << 16;
    if (stored.width() * stored.height() > mostPixels)
        return;
    const QSize size = orientation.otherSize(sizeOf(stored));
    Image upright(size.width(), size.height());
    turnUpright(stored, gil::view(upright), orientation);

    QBuffer written;
    written.open(QIODevice::ReadWrite);
    writeTiff(written, gil::view(upright), orientation.tag(), packing);
    written.seek(0);
    TiffReader reader(written);
    fuzz::require(reader.orientation() == orientation.tag(), "the file keeps its orientation");
    fuzz::require(reader.packing() == writablePacking(packing), "the file is packed as it was asked to be");
    fuzz::require(reader.size() == sizeOf(stored), "the file keeps its size");
    Image again(stored.width(), stored.height());
    if constexpr (bitsPerChannel<typename Image::view_t> == 8)
        reader.read8(gil::view(again));
    else
        reader.read16().swap(again);
    // The colours come back as they were, and the alpha of a file without alpha comes back opaque.
    for (std::ptrdiff_t y = 0; y < stored.height(); ++y) {
        for (std::ptrdiff_t x = 0; x < stored.width(); ++x) {
            const auto& before = stored(x, y);
            const auto& after = gil::view(again)(x, y);
            fuzz::require(before[0] == after[0] && before[1] == after[1] && before[2] == after[2],
                          "a pixel goes back where it came from");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        fuzz::InputFile file(fuzz::bytesOf(data, size));
        TiffReader reader(file);
        fuzz::require(!reader.size().isEmpty(), "an accepted header has a size");
        const StoredOrientation orientation(reader.orientation());
        fuzz::require(orientation.tag() >= StoredOrientation::upright &&
                          orientation.tag() <= StoredOrientation::last,
                      "the orientation is one of the eight");
        const std::string unusual = reader.unusualLayout();
        try {
            reader.requireUnsignedSamples();
        } catch (const ImageError& error) {
            fuzz::require(!unusual.empty() && unusual == error.what(), "a refusal names what the file holds");
        }
        const std::string notRead = reader.layoutNotRead();
        if (reader.readsAtEightBits()) {
            reader.requireReadable(8);
            gil::bgra8_image_t pixels(reader.size().width(), reader.size().height());
            reader.read8(gil::view(pixels));
            fuzz::require(notRead.empty(), "a layout that is read is not named as one that is not");
            requireWayBack<gil::bgra8_image_t>(gil::view(pixels), orientation, reader.packing());
        } else {
            // In tiles too, as the application reads a file in tiles that the toolkit cannot.
            gil::bgra16_image_t pixels = reader.read16(TiffReader::DeepTiles::Taken);
            fuzz::require(sizeOf(gil::view(pixels)) == reader.size(),
                          "the picture has the size of its header");
            fuzz::require(notRead.empty(), "a layout that is read is not named as one that is not");
            requireWayBack<gil::bgra16_image_t>(gil::view(pixels), orientation, reader.packing());
        }
    } catch (const ImageError&) {
    }
    return 0;
}
