#include "image/FileEnds.h"

#include "image/BmpLayout.h"

#include <QByteArray>
#include <QIODevice>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

/// Whether a JPEG's markers run out before the one that ends its picture. The compressed data of a scan
/// ends at the first marker that is not a restart; what follows the end is no concern of the picture.
bool jpegEndsEarly(const QByteArray& file)
{
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    const qsizetype size = file.size();
    constexpr uchar markerStart = 0xFF;
    constexpr uchar startOfImage = 0xD8;
    constexpr uchar endOfImage = 0xD9;
    constexpr uchar startOfScan = 0xDA;
    constexpr uchar firstRestart = 0xD0;
    constexpr uchar lastRestart = 0xD7;
    constexpr uchar temporary = 0x01;
    if (size < 2 || bytes[0] != markerStart || bytes[1] != startOfImage)
        return false;
    const auto standsAlone = [&](uchar marker) {
        return marker == startOfImage || marker == temporary ||
               (marker >= firstRestart && marker <= lastRestart);
    };
    for (qsizetype at = 2;;) {
        // Any number of fill bytes may precede a marker.
        while (at < size && bytes[at] != markerStart)
            ++at;
        while (at < size && bytes[at] == markerStart)
            ++at;
        if (at >= size)
            return true;
        const uchar marker = bytes[at++];
        if (marker == endOfImage)
            return false;
        if (standsAlone(marker) || marker == 0)
            continue;
        if (at + 2 > size)
            return true;
        at += qsizetype(bytes[at]) << 8 | bytes[at + 1];
        if (at > size)
            return true;
        if (marker != startOfScan)
            continue;
        // The compressed data, in which a marker's byte is followed by zero and restarts may come between.
        for (;;) {
            const auto* found = static_cast<const uchar*>(std::memchr(bytes + at, markerStart, size - at));
            if (!found || found + 1 >= bytes + size)
                return true;
            at = found - bytes;
            const uchar next = bytes[at + 1];
            if (next != 0 && next != markerStart && !(next >= firstRestart && next <= lastRestart))
                break;
            at += next == markerStart ? 1 : 2;
        }
    }
}

/// Whether the chunks of the PNG at the device's position run past its end, or stop before the one that ends
/// it. Reads their headers only. Moves the device on.
bool pngEndsEarly(QIODevice& device)
{
    constexpr qint64 headerBytes = 8; // the length and the type
    constexpr qint64 checksumBytes = 4;
    // No chunk is longer; a length beyond it is damage, not a cut.
    constexpr quint32 longestChunk = 0x7FFF'FFFF;
    const QByteArray signature("\x89PNG\r\n\x1a\n");
    const qint64 end = device.size();
    if (device.read(signature.size()) != signature)
        return false;
    for (qint64 chunk = device.pos();;) {
        char header[headerBytes];
        if (!device.seek(chunk) || device.read(header, headerBytes) != headerBytes)
            return true;
        const quint32 length = qFromBigEndian<quint32>(header);
        if (length > longestChunk)
            return false;
        chunk += headerBytes + length + checksumBytes;
        if (chunk > end)
            return true;
        if (QByteArrayView(header + 4, 4) == "IEND")
            return false;
    }
}

/// The numbers of a TIFF file, in its byte order, with offsets of four bytes in a classic file and of eight
/// in a big one.
struct TiffNumbers {
    static constexpr quint64 classicMagic = 42;
    static constexpr quint64 bigMagic = 43;

    bool bigEndian = false;
    int offsetBytes = 4;

    /// Nothing where `header` does not start as a TIFF's.
    static std::optional<TiffNumbers> of(const QByteArray& header)
    {
        for (const bool bigEndian : {false, true}) {
            for (const int offsetBytes : {4, 8}) {
                const TiffNumbers numbers{bigEndian, offsetBytes};
                const char order = bigEndian ? 'M' : 'I';
                if (header.size() >= 4 && header[0] == order && header[1] == order &&
                    numbers.read(header.constData() + 2, 2) == (offsetBytes == 4 ? classicMagic : bigMagic))
                    return numbers;
            }
        }
        return {};
    }

    quint64 read(const char* bytes, int size) const
    {
        quint64 value = 0;
        for (int at = 0; at < size; ++at)
            value = value << 8 | uchar(bytes[bigEndian ? at : size - 1 - at]);
        return value;
    }
    int headerBytes() const { return 2 * offsetBytes; }
    /// Of the number of entries in a directory.
    int countBytes() const { return offsetBytes == 4 ? 2 : 8; }
    /// The tag, the type, the count and the values or their offset.
    int entryBytes() const { return 4 + 2 * offsetBytes; }
};

/// Where the values of one entry of a TIFF directory lie, and of what size each is.
struct TiffValues {
    int bytesEach = 0;
    quint64 count = 0;
    quint64 at = 0;    ///< from the start of the file, when they do not fit in the entry
    QByteArray inside; ///< when they do
};

/// Whether the strips or tiles that `offsets` and `lengths` name run past the file's `size`. Reads the two
/// lists a block at a time.
bool stripsRunPastEnd(QIODevice& device, qint64 start, const TiffNumbers& numbers, const TiffValues& offsets,
                      const TiffValues& lengths, quint64 size)
{
    constexpr quint64 block = 4096;
    const auto valuesOf = [&](const TiffValues& values, quint64 first, quint64 count) {
        const auto from = qsizetype(first * values.bytesEach);
        const auto bytes = qsizetype(count * values.bytesEach);
        if (!values.inside.isEmpty())
            return values.inside.mid(from, bytes);
        return device.seek(start + qint64(values.at) + from) ? device.read(bytes) : QByteArray();
    };
    const quint64 strips = std::min(offsets.count, lengths.count);
    for (quint64 first = 0; first < strips; first += block) {
        const quint64 count = std::min(block, strips - first);
        const QByteArray starts = valuesOf(offsets, first, count);
        const QByteArray ends = valuesOf(lengths, first, count);
        if (quint64(starts.size()) < count * offsets.bytesEach ||
            quint64(ends.size()) < count * lengths.bytesEach)
            return true;
        for (quint64 strip = 0; strip < count; ++strip) {
            const quint64 at =
                numbers.read(starts.constData() + strip * offsets.bytesEach, offsets.bytesEach);
            const quint64 length =
                numbers.read(ends.constData() + strip * lengths.bytesEach, lengths.bytesEach);
            if (length > 0 && (at > size || length > size - at))
                return true;
        }
    }
    return false;
}

/// Whether the TIFF at the device's position is cut in its header or its first directory, or the values,
/// strips or tiles that the directory names, or the next directory, lie past its end. Reads the directory
/// and the lists of strips or tiles. Moves the device on.
bool tiffEndsEarly(QIODevice& device)
{
    constexpr quint64 mostEntries = 4096; // more, and the directory is damaged: there are not so many tags
    constexpr quint16 stripOffsets = 273;
    constexpr quint16 stripByteCounts = 279;
    constexpr quint16 tileOffsets = 324;
    constexpr quint16 tileByteCounts = 325;
    // Of one value of each type, from bytes and text to offsets of eight bytes; none for types unknown.
    constexpr std::array<int, 19> typeBytes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};

    const qint64 start = device.pos();
    const auto size = quint64(std::max<qint64>(0, device.size() - start));
    const auto pastEnd = [&](quint64 at, quint64 bytes) { return at > size || bytes > size - at; };
    const QByteArray header = device.read(16);
    const std::optional<TiffNumbers> numbers = TiffNumbers::of(header);
    if (!numbers)
        return false;
    const int offsetBytes = numbers->offsetBytes;
    if (header.size() < numbers->headerBytes())
        return true;

    const quint64 directory = numbers->read(header.constData() + offsetBytes, offsetBytes);
    if (pastEnd(directory, numbers->countBytes()) || !device.seek(start + qint64(directory)))
        return true;
    const quint64 entries = numbers->read(
        device.read(numbers->countBytes()).leftJustified(8, '\0').constData(), numbers->countBytes());
    if (entries > mostEntries)
        return false;
    const quint64 listBytes = entries * numbers->entryBytes() + offsetBytes;
    if (pastEnd(directory + numbers->countBytes(), listBytes))
        return true;
    const QByteArray list = device.read(qint64(listBytes));
    if (quint64(list.size()) != listBytes)
        return true;

    TiffValues offsets;
    TiffValues lengths;
    for (quint64 entry = 0; entry < entries; ++entry) {
        const char* bytes = list.constData() + entry * numbers->entryBytes();
        const auto tag = quint16(numbers->read(bytes, 2));
        const quint64 type = numbers->read(bytes + 2, 2);
        TiffValues values;
        values.bytesEach = type < typeBytes.size() ? typeBytes[type] : 0;
        values.count = numbers->read(bytes + 4, offsetBytes);
        if (values.bytesEach == 0)
            continue;
        if (values.count > size / values.bytesEach + 1)
            return true;
        const char* field = bytes + 4 + offsetBytes;
        if (values.count * values.bytesEach <= quint64(offsetBytes)) {
            values.inside = QByteArray(field, offsetBytes);
        } else {
            values.at = numbers->read(field, offsetBytes);
            if (pastEnd(values.at, values.count * values.bytesEach))
                return true;
        }
        if (tag == stripOffsets || tag == tileOffsets)
            offsets = values;
        else if (tag == stripByteCounts || tag == tileByteCounts)
            lengths = values;
    }
    const quint64 next = numbers->read(list.constData() + list.size() - offsetBytes, offsetBytes);
    if (next != 0 && pastEnd(next, numbers->countBytes()))
        return true;
    // Only whole numbers name strips.
    const auto isOffset = [](const TiffValues& values) {
        return values.bytesEach == 2 || values.bytesEach == 4 || values.bytesEach == 8;
    };
    return isOffset(offsets) && isOffset(lengths) &&
           stripsRunPastEnd(device, start, *numbers, offsets, lengths, size);
}

/// Whether the BMP at the device's position is cut in its headers, its colours or its pixels: rows stored as
/// they are that lack more than the padding of the last, or run-length codes that run out before their
/// picture ends. Moves the device on.
bool bmpEndsEarly(QIODevice& device)
{
    constexpr qint64 fileHeaderBytes = BmpLayout::fileHeaderBytes;
    constexpr qint64 infoSizeBytes = 4; // the info header begins with its own size
    const qint64 start = device.pos();
    const qint64 size = device.size() - start;
    const QByteArray header = device.peek(fileHeaderBytes + infoSizeBytes);
    if (!header.startsWith("BM"))
        return false;
    if (header.size() < fileHeaderBytes + infoSizeBytes)
        return true;
    const qint64 pixelsAt = qFromLittleEndian<quint32>(header.constData() + BmpLayout::pixelsAtOffset);
    const quint32 infoBytes = qFromLittleEndian<quint32>(header.constData() + fileHeaderBytes);
    if (infoBytes < BmpLayout::coreHeaderBytes || infoBytes > BmpLayout::largestInfoBytes)
        return false;
    if (size < fileHeaderBytes + infoBytes || size < pixelsAt)
        return true;
    const std::optional<BmpLayout> layout = readBmpLayout(device);
    if (!layout)
        return false;
    const qint64 present = size - layout->pixelsAt;
    if (layout->isStored())
        return present < layout->storedBytes();
    return layout->isRunLengths() && device.seek(start + layout->pixelsAt) &&
           !runLengthsEnd(device.read(present), *layout);
}

} // namespace

bool endsBeforeItsPicture(QIODevice& device, const QByteArray& format)
{
    const qint64 start = device.pos();
    if (device.isSequential())
        return false;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    if (format == "jpeg")
        return jpegEndsEarly(device.readAll());
    if (format == "png")
        return pngEndsEarly(device);
    if (format == "tiff")
        return tiffEndsEarly(device);
    if (format == "bmp")
        return bmpEndsEarly(device);
    return false;
}
