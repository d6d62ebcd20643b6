#pragma once

#include "image/PixelViews.h"
#include "image/PngBandIndex.h"

#include <QImage>

#include <optional>
#include <vector>

class QIODevice;

// The reader of PNGs whose pixels our writer packed in independent bands (`image/PngBandIndex.h`), which
// inflates the bands side by side. It trusts nothing that the chunks tell: a file that is not exactly as our
// writer makes it is left to the plain reader, so that every file gives the pixels that the plain reader
// gives, or fails as it fails.

/// A PNG that tells where its bands begin. Positions are from the start of the file.
struct BandedPng {
    qint64 start = 0; ///< Of the file, on its device.
    quint32 width = 0;
    quint32 height = 0;
    int bitDepth = 0;                  ///< 8 or 16, of RGBA without interlacing.
    int windowBits = 0;                ///< Of the zlib stream, as its header says.
    qint64 firstChunk = 0;             ///< Where the first IDAT chunk begins.
    std::vector<quint64> chunkStarts;  ///< Of the IDAT chunks, from the first.
    std::vector<quint32> chunkLengths; ///< Of their data.
    std::vector<PngBand> bands;
    qint64 end = 0; ///< After the end chunk.
};

/// Reads the chunks of the PNG at the device's position, and the data of those that are not pixels. Nothing
/// unless the file is, in this order and with sound checksums but those of the pixels, which are checked as
/// they are read: the signature, a header of RGBA at 8 or 16 bits without interlacing, the chunk of the
/// number of bands, IDAT chunks that begin with a zlib header without a dictionary, the index of the bands,
/// and the end chunk. Leaves the device where it was.
std::optional<BandedPng> findBandedPng(QIODevice& device);

/// Inflates and unfilters the bands of `png` side by side, on up to `helpers` threads besides the caller's,
/// into a view of its size and depth. True when each band held its rows, all of them and no more, needing
/// nothing before it, and every chunk and the stream's checksum were sound; the device is then after the end
/// chunk. False for any other file, with the device where it was and the view's pixels undefined. Lack of
/// memory is `std::bad_alloc`.
bool readBandedPng(QIODevice& device, const BandedPng& png, const gil::bgra8_view_t& view, int helpers = -1);
bool readBandedPng(QIODevice& device, const BandedPng& png, const gil::bgra16_view_t& view, int helpers = -1);

/// The 8-bit PNG at the device's position, so packed, as the toolkit's reader gives it: ARGB32 with straight
/// alpha. Nothing for any other file, or where memory for the picture runs out, with the device where it
/// was; the device is otherwise after the end chunk.
std::optional<QImage> readBandedImage(QIODevice& device);
