#pragma once

#include "image/PixelViews.h"
#include "image/WriteProgress.h"

#include <QByteArray>
#include <QSize>

#include <memory>
#include <optional>

class QIODevice;

/// Reads RGB and RGBA PNG files with their samples untouched: gamma and transparency chunks are ignored.
/// Lack of memory, the library's own too, is `std::bad_alloc`; every other failure is an `ImageError`.
class PngReader {
public:
    /// Reads the header at the device's position.
    explicit PngReader(QIODevice& device);
    ~PngReader();

    QSize size() const;
    int bitsPerSample() const;
    bool hasAlpha() const;

    /// Refuses what `read8` or `read16` would refuse before decoding, as `bitDepth` chooses between them:
    /// another kind, a picture beyond the pixel limit, and too little data for it. A caller that allocates
    /// the view asks first.
    void requireReadable(int bitDepth) const;
    /// Refuses compressed pixels too few for the picture that the header claims, whatever its kind. Wants a
    /// device that can seek.
    void requireStoredData() const;

    /// Each wants a file of its depth and within the pixel limit. A file without alpha comes out opaque.
    gil::bgra16_image_t read16();
    /// The view has the file's size.
    void read8(const gil::bgra8_view_t& view);

private:
    struct Library;

    /// The inflated size of the picture's rows, with their filter bytes and in every pass.
    qint64 neededPixelBytes() const;
    /// Of a file that our writer packed in independent bands. False for any other, which libpng reads.
    template <class View>
    bool readInBands(const View& view);
    void readRows(void* firstRow, std::ptrdiff_t rowBytes);

    std::unique_ptr<Library> library_;
};

/// The chunk that ends every PNG. It holds nothing, so its checksum is always the same.
inline const QByteArray pngEndChunk("\0\0\0\0IEND\xAE\x42\x60\x82", 12);

/// Where the chunk that ends the PNG at `start` belongs, when the file lacks it wholly or in part and is
/// whole before it: the end of the last whole chunk. Nothing where the file holds its end chunk or is cut
/// anywhere else, and on a device that cannot seek. Reads the chunks' headers only; leaves the device where
/// it was.
std::optional<qint64> missingEndChunkAt(QIODevice& device, qint64 start);

/// `Quick` is more than ten times faster. A photograph comes out hardly larger, but a drawing may.
enum class PngPacking { Thorough, Quick };

/// How the writer shares out its work: bands of so many rows are packed side by side, on so many threads
/// besides the caller's. By default, bands of about a megabyte on every processor. With `PngPacking::Quick`,
/// whose one filter needs no row above, bands may be `independent`: each is packed without the data before
/// it, and two chunks that other readers skip tell where the bands begin, so that our reader inflates them
/// side by side (`image/BandedPngReader.h`).
struct PngBands {
    int rows = 0;
    int helpers = -1;
    bool independent = false;
};

/// How a project's pictures are packed: in independent bands, which our reader inflates side by side.
inline constexpr PngBands projectPngBands{.independent = true};

/// Write an RGBA PNG of the view's depth, with no ancillary chunks but those of independent bands. Throw
/// `std::bad_alloc` where memory runs out, and `ImageError` for any other failure. `progress` follows the
/// bands as they go out. The rows are filtered as libpng filters them in one pass; the file is the same but
/// for the bounds of the deflate blocks and the IDAT chunks.
void writePng(QIODevice& device, const gil::bgra8_view_t& view, PngPacking packing = PngPacking::Thorough,
              const WriteProgress& progress = {}, PngBands bands = {});
void writePng(QIODevice& device, const gil::bgra16_view_t& view, PngPacking packing = PngPacking::Thorough,
              const WriteProgress& progress = {}, PngBands bands = {});
