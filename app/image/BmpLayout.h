#pragma once

#include <QtGlobal>

#include <optional>

class QByteArray;
class QIODevice;

/// What a BMP's headers say of its pixels.
struct BmpLayout {
    static constexpr quint32 asStored = 0;
    static constexpr quint32 runLength8 = 1;
    static constexpr quint32 runLength4 = 2;
    static constexpr quint32 bitFields = 3;
    static constexpr quint32 alphaBitFields = 6;

    static constexpr int fileHeaderBytes = 14;
    static constexpr int pixelsAtOffset = 10;  ///< in the file header
    static constexpr int coreHeaderBytes = 12; ///< the oldest info header, with sizes of 16 bits
    static constexpr int infoHeaderBytes = 40;
    static constexpr int largestInfoBytes = 124;

    qint64 pixelsAt = 0; ///< from the start of the file
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = asStored;

    bool isStored() const
    {
        return compression == asStored || compression == bitFields || compression == alphaBitFields;
    }
    bool isRunLengths() const
    {
        return (compression == runLength8 && bits == 8) || (compression == runLength4 && bits == 4);
    }
    /// Each row is rounded up to four bytes.
    qint64 rowBytes() const { return (width * bits + 31) / 32 * 4; }
    /// The last row needs no padding after it.
    qint64 storedBytes() const { return rowBytes() * (height - 1) + (width * bits + 7) / 8; }
};

/// The layout of the BMP at the device's position; nothing where the headers are not those of a BMP, or
/// claim no picture that a reader would take. Moves the device on.
std::optional<BmpLayout> readBmpLayout(QIODevice& device);

/// Whether run-length codes reach the end of their picture before their bytes run out: by the code that ends
/// the bitmap, which leaves the rest of the picture in the first colour, or by filling every row.
bool runLengthsEnd(const QByteArray& codes, const BmpLayout& layout);
