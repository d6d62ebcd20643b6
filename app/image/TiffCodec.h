#pragma once

#include "image/PixelViews.h"
#include "image/TiffPacking.h"
#include "image/WriteProgress.h"

#include <QSize>

#include <memory>
#include <string>

class QIODevice;
struct tiff;

/// Reads the first picture of an 8-bit or 16-bit RGB TIFF file, or of an 8-bit grey, palette or CMYK one,
/// with or without alpha and in one plane or several, of a 16-bit grey or palette one at 8 bits, and of one
/// of these whose samples have 1, 2 or 4 bits at 8. It is stored in strips
/// or in tiles, which at 16 bits are read only when asked for. Lack of memory, where the library says that is
/// why it failed, is `std::bad_alloc`; every other failure is an `ImageError`.
class TiffReader {
public:
    /// Whether `read16` takes a file in tiles. The application leaves such a file to the toolkit, which reads
    /// it at 8 bits, and reads it at its depth only where the toolkit cannot.
    enum class DeepTiles { Refused, Taken };

    /// Reads the header. The device holds the file from its start, and can seek. A file that the library
    /// will not open for its layout is refused in the words of `layoutThatDoesNotOpen`.
    explicit TiffReader(QIODevice& device);

    QSize size() const { return size_; }
    int bitsPerSample() const;
    bool isTiled() const;
    /// Whether the sample after the colour is tagged as alpha, associated or not.
    bool hasAlpha() const;
    /// Whether `read8` may take the file: of 8 bits, of 16-bit grey, which it reduces, of a palette of 16-bit
    /// indices, whose colours it reduces as it does those of any palette, or of samples of 1, 2 or 4 bits,
    /// which it spreads over 8.
    bool readsAtEightBits() const;
    /// What the samples stand for, in words for the user: "RGB", "grey", "palette", "CMYK", "YCbCr",
    /// "CIE L*a*b*" and so on.
    std::string colours() const;
    /// How the file stores its picture, as `StoredOrientation` numbers it; 1 where the tag is missing or is
    /// none of the eight. The readers give the pixels as stored.
    int orientation() const;
    /// How the file packs its samples, as its tags say.
    TiffPacking packing() const;
    /// In words for the user, what the file holds that no reader takes, or takes only in some layouts, such
    /// as "The TIFF's samples have 12 bits" or "The TIFF's samples are 32-bit floating point grey"; empty for
    /// a layout that is neither.
    std::string unusualLayout() const;
    /// In words for the user, the depth and the colours of the samples, with their alpha, planes and tiles,
    /// such as "The TIFF holds 16-bit palette with alpha in tiles", where our readers take no such layout;
    /// empty where they do, and say themselves what they found wrong.
    std::string layoutNotRead() const;

    /// In words for the user, what the TIFF on the device, from its start, holds where the library will not
    /// open it for its layout alone, as it will not YCbCr with alpha in one plane, such as "The TIFF holds
    /// 8-bit YCbCr with alpha in tiles"; empty for any other file. Leaves the device where it was.
    static std::string layoutThatDoesNotOpen(QIODevice& device);

    /// Refuses what `read8` or `read16` would refuse before decoding, as `bits` chooses between them: another
    /// layout, and strips or tiles too short for the picture that they claim to hold. A caller that allocates
    /// the view asks first.
    void requireReadable(int bits, DeepTiles tiles = DeepTiles::Refused) const;
    /// Refuses strips or tiles too short for what they claim to hold, whatever the file's layout.
    void requireStoredData() const;
    /// Refuses signed samples of grey, colour or ink, which no reader of ours takes, and which the toolkit
    /// would show as if they were unsigned: the negative values bright. Samples that a codec decodes itself,
    /// such as those of the CIE Log kinds, and the a* and b* of CIE L*a*b*, are signed by nature, and pass.
    void requireUnsignedSamples() const;

    /// Each wants a file of its depth, and gives straight alpha whichever kind the file has; a file without
    /// alpha comes out opaque.
    gil::bgra16_image_t read16(DeepTiles tiles = DeepTiles::Refused);
    /// The view has the file's size.
    void read8(const gil::bgra8_view_t& view);

private:
    std::unique_ptr<tiff, void (*)(tiff*)> tiff_;
    QSize size_;
};

/// The packing that `writeTiff` gives a file asked to be packed as `wanted`: that one where it keeps every
/// sample as it is whatever the samples are, and otherwise LZW with the horizontal predictor. A predictor is
/// kept only where the compression takes one, and is then the horizontal one.
TiffPacking writablePacking(TiffPacking wanted);

/// How a compressed file's strips are shared out: bands of so many strips are packed side by side, on so many
/// threads besides the caller's. By default, bands of about a megabyte on every processor.
struct TiffBands {
    int strips = 0;
    int helpers = -1;
};

/// Write a TIFF of the view's depth, with straight alpha, packed as `writablePacking` makes of `packing`. The
/// view is upright, and the file stores it turned as `orientation` says, with the tag that says so. Throw
/// `ImageError`, or `std::bad_alloc` where memory runs out while strips are packed. `progress` follows the
/// rows. Compressed strips are packed side by side, each by itself as the library packs it, and written in
/// order: the file is the same as the library's alone.
void writeTiff(QIODevice& device, const gil::bgra8_view_t& view, int orientation, TiffPacking packing,
               const WriteProgress& progress = {}, TiffBands bands = {});
void writeTiff(QIODevice& device, const gil::bgra16_view_t& view, int orientation, TiffPacking packing,
               const WriteProgress& progress = {}, TiffBands bands = {});
/// The same, uncompressed.
void writeTiff(QIODevice& device, const gil::bgra8_view_t& view, int orientation = 1,
               const WriteProgress& progress = {});
void writeTiff(QIODevice& device, const gil::bgra16_view_t& view, int orientation = 1,
               const WriteProgress& progress = {});
