#include "image/BmpLayout.h"

#include "image/ImageBounds.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

#include <cstdlib>

/// The layout of the BMP at the device's position; nothing where the headers are not those of a BMP, or
/// claim no picture that a reader would take. Moves the device on.
std::optional<BmpLayout> readBmpLayout(QIODevice& device)
{
    constexpr int fileHeaderBytes = BmpLayout::fileHeaderBytes;
    constexpr int coreHeaderBytes = BmpLayout::coreHeaderBytes;
    constexpr int infoHeaderBytes = BmpLayout::infoHeaderBytes;
    const QByteArray header = device.read(fileHeaderBytes + infoHeaderBytes);
    if (header.size() < fileHeaderBytes + coreHeaderBytes || !header.startsWith("BM"))
        return {};
    const char* bytes = header.constData();
    BmpLayout layout;
    layout.pixelsAt = qFromLittleEndian<quint32>(bytes + BmpLayout::pixelsAtOffset);
    const quint32 infoBytes = qFromLittleEndian<quint32>(bytes + fileHeaderBytes);
    if (infoBytes == coreHeaderBytes) {
        layout.width = qFromLittleEndian<quint16>(bytes + 18);
        layout.height = qFromLittleEndian<quint16>(bytes + 20);
        layout.bits = qFromLittleEndian<quint16>(bytes + 24);
    } else if (infoBytes >= infoHeaderBytes && header.size() == fileHeaderBytes + infoHeaderBytes) {
        layout.width = qFromLittleEndian<qint32>(bytes + 18);
        // Negative from the top down.
        layout.height = std::abs(qint64(qFromLittleEndian<qint32>(bytes + 22)));
        layout.bits = qFromLittleEndian<quint16>(bytes + 28);
        layout.compression = qFromLittleEndian<quint32>(bytes + 30);
    }
    if (!isReadableSize(layout.width, layout.height) || layout.bits <= 0 || layout.bits > 32)
        return {};
    return layout;
}

/// Whether run-length codes reach the end of their picture before their bytes run out: by the code that ends
/// the bitmap, which leaves the rest of the picture in the first colour, or by filling every row.
bool runLengthsEnd(const QByteArray& codes, const BmpLayout& layout)
{
    const auto* code = reinterpret_cast<const uchar*>(codes.constData());
    const qsizetype size = codes.size();
    constexpr uchar endOfLine = 0;
    constexpr uchar endOfBitmap = 1;
    constexpr uchar move = 2;
    qint64 x = 0;
    qint64 y = 0;
    for (qsizetype at = 0; at + 1 < size;) {
        const uchar count = code[at];
        const uchar value = code[at + 1];
        at += 2;
        if (count > 0) {
            x += count;
        } else if (value == endOfLine) {
            x = 0;
            ++y;
        } else if (value == endOfBitmap) {
            return true;
        } else if (value == move) {
            if (at + 1 >= size)
                return false;
            x += code[at];
            y += code[at + 1];
            at += 2;
        } else {
            // So many pixels as they are, padded to two bytes; only the padding may be missing.
            const qsizetype bytes = layout.bits == 8 ? value : (value + 1) / 2;
            if (bytes > size - at)
                return false;
            at += bytes + bytes % 2;
            x += value;
        }
        if (y >= layout.height || (y == layout.height - 1 && x >= layout.width))
            return true;
    }
    return false;
}
