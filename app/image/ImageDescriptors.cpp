/*
 * Describes the toolkit's images as the engine's plain records over the same pixels, and unpacks
 * one-bit masks to a byte a pixel. `pxImageShape` alone decides which formats are supported; the
 * views add the pixel pointer to its result, so a new format has to begin there and be matched in
 * `qImageFromPxImage`. Large masks are unpacked by `unpackRows` in bands of rows, from pointers
 * that are taken once before the bands start.
 */
#include "image/ImageDescriptors.h"

#include "image/OrderedBands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

PxImage pxImageShape(const QImage& image)
{
    const auto shape = [&](PxPixelType type) {
        return PxImage{image.width(), image.height(), int(image.bytesPerLine()), type, nullptr};
    };
    switch (image.format()) {
    case QImage::Format_Indexed8:
        return shape(PxPixelByte);
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return shape(PxPixelColour8);
    default:
        return {};
    }
}

PxImage pxImageView(const QImage& image)
{
    PxImage view = pxImageShape(image);
    // A width of 0 marks a null image or a format without a pixel type; its `data` stays null.
    if (view.width > 0)
        view.data = const_cast<uchar*>(image.constBits());
    return view;
}

PxImage pxImageViewWritable(QImage& image)
{
    // `pxImageView` reads the pointer through `constBits()`, which never detaches, so without this
    // the engine's writes would show in every image that shares the pixels.
    image.detach();
    return pxImageView(image);
}

PxSelection rawImageView(const QImage& image)
{
    const PxImage view = pxImageView(image);
    return {image.offset().x(), image.offset().y(), view.width, view.height,
            view.rowBytes,      view.pixelType,     view.data};
}

QImage qImageFromPxImage(const PxImage& image)
{
    if (image.pixelType != PxPixelByte && image.pixelType != PxPixelColour8)
        return {};
    // The image does not own the buffer. `Format_RGB32` and `Format_ARGB32` share one pixel type,
    // so an RGB32 image that makes the round trip returns as ARGB32, with its fourth byte now read
    // as alpha.
    return {static_cast<uchar*>(image.data), image.width, image.height, image.rowBytes,
            image.pixelType == PxPixelByte ? QImage::Format_Indexed8 : QImage::Format_ARGB32};
}

PxImage clonePxImage(const PxImage& image)
{
    // Whole rows are copied, padding included, so that the clone's `rowBytes` still holds. The
    // cast comes first to keep the product out of `int`.
    const std::size_t bytes = std::size_t(image.rowBytes) * image.height;
    auto* pixels = new uchar[bytes];
    std::copy_n(static_cast<const uchar*>(image.data), bytes, pixels);

    PxImage clone = image;
    clone.data = pixels;
    return clone;
}

namespace {

/// Rows a band of a large mask.
constexpr int rowsPerBand = 256;

/// Rows of bytes from rows of bits, which lie at `bitRows` and `byteRows`, `bitsPerLine` and `bytesPerLine`
/// apart.
struct Unpacking {
    const uchar* bitRows = nullptr;
    qsizetype bitsPerLine = 0;
    bool mostSignificantFirst = true;
    // Row 0 here is the area's top row, while `bitRows` starts at the top of the whole image.
    uchar* byteRows = nullptr;
    qsizetype bytesPerLine = 0;
};

/// The eight pixels of each byte of bits, a byte of 0 or 1 each, in the order of their columns.
struct ByteSpreads {
    using Pixels = std::array<uchar, 8>;
    std::array<Pixels, 256> mostSignificantFirst{}, leastSignificantFirst{};

    ByteSpreads()
    {
        for (std::size_t bits = 0; bits < 256; ++bits) {
            for (std::size_t pixel = 0; pixel < 8; ++pixel) {
                // For 0x80, pixel 0 is set in this table and pixel 7 in the other.
                mostSignificantFirst[bits][pixel] = uchar((bits >> (7 - pixel)) & 1);
                leastSignificantFirst[bits][pixel] = uchar((bits >> pixel) & 1);
            }
        }
    }
};

// `firstRow` and `endRow` count from the area's top, and `endRow` is left out.
void unpackRows(const Unpacking& rows, QRect area, int firstRow, int endRow)
{
    static const ByteSpreads spreads;
    const auto& spread =
        rows.mostSignificantFirst ? spreads.mostSignificantFirst : spreads.leastSignificantFirst;
    for (int y = firstRow; y < endRow; ++y) {
        const uchar* from = rows.bitRows + (area.top() + y) * rows.bitsPerLine;
        uchar* to = rows.byteRows + y * rows.bytesPerLine;
        int x = 0;
        // Whole bytes of bits where the area's columns begin a byte.
        if (area.left() % 8 == 0) {
            // With a left edge of 16 and a width of 20, bytes 2 and 3 give the first 16 pixels and
            // the loop below the last 4.
            const uchar* fromByte = from + area.left() / 8;
            for (; x + 8 <= area.width(); x += 8)
                std::memcpy(to + x, spread[*fromByte++].data(), 8);
        }
        for (; x < area.width(); ++x) {
            const int column = area.left() + x;
            // Column 10 lies in byte 1, at shift 5 with the most significant bit first and at
            // shift 2 otherwise.
            const int shift = rows.mostSignificantFirst ? 7 - (column & 7) : column & 7;
            to[x] = uchar((from[column >> 3] >> shift) & 1);
        }
    }
}

} // namespace

QImage unpackedMask(const QImage& bits, QRect area)
{
    // A null image has an empty rectangle, so it also ends at the check below.
    area &= bits.rect();
    if (area.isEmpty())
        return {};
    // `unpackRows` takes each pixel for a single bit, so images of other depths must go this way
    // whatever their size.
    if (std::int64_t(area.width()) * area.height() < leastPixelsForBands || bits.depth() != 1)
        return bits.copy(area).convertToFormat(QImage::Format_Indexed8);

    QImage bytes(area.size(), QImage::Format_Indexed8);
    if (bytes.isNull())
        return {};
    // The colours, and what else the toolkit's conversion keeps, as it makes them of a corner.
    const QImage corner =
        bits.copy(QRect(area.topLeft(), QSize(1, 1))).convertToFormat(QImage::Format_Indexed8);
    bytes.setColorTable(corner.colorTable());
    bytes.setDotsPerMeterX(corner.dotsPerMeterX());
    bytes.setDotsPerMeterY(corner.dotsPerMeterY());
    bytes.setDevicePixelRatio(corner.devicePixelRatio());
    bytes.setOffset(corner.offset());

    // Taken here: the toolkit's accessors of a writable image are not for several threads at once.
    const Unpacking rows{bits.constBits(), bits.bytesPerLine(), bits.format() == QImage::Format_Mono,
                         bytes.bits(), bytes.bytesPerLine()};
    runInBandsOfRows(area.height(), rowsPerBand,
                     [&](int firstRow, int endRow) { unpackRows(rows, area, firstRow, endRow); });
    return bytes;
}
