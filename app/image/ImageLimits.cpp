#include "image/ImageLimits.h"

#include "image/ImageError.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"
#include "image/jpeg/JpegHeaders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

/// Marks of the frame header whose scans are coded arithmetically, or without loss, and so have no useful
/// bound on the blocks that a byte stands for.
bool hasLooseCoding(int frameMarker)
{
    constexpr int firstArithmetic = 0xC9;
    constexpr std::array lossless{0xC3, 0xC7, 0xCB, 0xCF};
    return frameMarker >= firstArithmetic || std::ranges::find(lossless, frameMarker) != lossless.end();
}

/// A Huffman-coded scan spends a bit or more on every block of 8 x 8 samples of each component.
void requireJpegData(QIODevice& device)
{
    constexpr qint64 blockSide = 8;
    constexpr qint64 samplesOfAByte = blockSide * blockSide * 8;
    const std::optional<jpegmeta::JpegHeaders> headers = jpegmeta::readSections(device, 0);
    if (!headers)
        return;
    const auto frame =
        std::ranges::find(headers->sections, headers->info.process, &jpegmeta::JpegSection::type);
    // Two length bytes, the precision, the height, the width, the number of components and three bytes each.
    constexpr int componentsAt = 7;
    constexpr int componentBytes = 3;
    if (frame == headers->sections.end() || frame->data.size() <= componentsAt)
        return;
    const QByteArray& data = frame->data;
    const int components = uchar(data[componentsAt]);
    if (data.size() < componentsAt + 1 + components * componentBytes)
        return;

    const auto samplingOf = [&](int component) {
        return uchar(data[componentsAt + 2 + component * componentBytes]);
    };
    int widest = 1;
    int tallest = 1;
    for (int component = 0; component < components; ++component) {
        widest = std::max(widest, samplingOf(component) >> 4);
        tallest = std::max(tallest, samplingOf(component) & 0xF);
    }
    const qint64 height = qFromBigEndian<quint16>(data.constData() + 3);
    const qint64 width = qFromBigEndian<quint16>(data.constData() + 5);
    const auto blocksAcross = [](qint64 side, int sampling, int most) {
        return ((side * sampling + most - 1) / most + blockSide - 1) / blockSide;
    };
    qint64 samples = 0;
    for (int component = 0; component < components; ++component) {
        samples += blocksAcross(width, samplingOf(component) >> 4, widest) *
                   blocksAcross(height, samplingOf(component) & 0xF, tallest) * blockSide * blockSide;
    }
    const qint64 expansion = hasLooseCoding(headers->info.process) ? mostUnknownExpansion : samplesOfAByte;
    if (!canHold(device.size() - device.pos(), expansion, samples))
        throw ImageError("The JPEG's data is too short for its size");
}

/// What a BMP's headers say of its pixels.
struct BmpLayout {
    static constexpr quint32 asStored = 0;
    static constexpr quint32 runLength8 = 1;
    static constexpr quint32 runLength4 = 2;
    static constexpr quint32 bitFields = 3;
    static constexpr quint32 alphaBitFields = 6;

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
std::optional<BmpLayout> readBmpLayout(QIODevice& device)
{
    constexpr int fileHeaderBytes = 14;
    constexpr int coreHeaderBytes = 12; // the oldest, with sizes of 16 bits
    constexpr int infoHeaderBytes = 40;
    const QByteArray header = device.read(fileHeaderBytes + infoHeaderBytes);
    if (header.size() < fileHeaderBytes + coreHeaderBytes || !header.startsWith("BM"))
        return {};
    const char* bytes = header.constData();
    BmpLayout layout;
    layout.pixelsAt = qFromLittleEndian<quint32>(bytes + 10);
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
            // So many pixels as they are, padded to two bytes.
            const qsizetype bytes = layout.bits == 8 ? value : (value + 1) / 2;
            at += bytes + bytes % 2;
            x += value;
        }
        if (y >= layout.height || (y == layout.height - 1 && x >= layout.width))
            return true;
    }
    return false;
}

/// Rows stored as they are must all be there, but for the padding after the last. Run-length codes that end
/// their picture may stand for any size; cut short, they get the loose bound, as does a file that holds
/// another format within it and is beyond our knowledge.
void requireBmpData(QIODevice& device)
{
    const qint64 start = device.pos();
    const std::optional<BmpLayout> layout = readBmpLayout(device);
    if (!layout)
        return;
    const qint64 present = std::max<qint64>(0, device.size() - start - layout->pixelsAt);
    if (layout->isStored()) {
        if (!canHold(present, 1, layout->storedBytes()))
            throw ImageError("The BMP's data is too short for its size");
        return;
    }
    if (layout->isRunLengths() && device.seek(start + layout->pixelsAt) &&
        runLengthsEnd(device.read(present), *layout))
        return;
    if (!canHold(present, mostUnknownExpansion, layout->rowBytes() * layout->height))
        throw ImageError("The BMP's data is too short for its size");
}

/// The missing padding after the last row of a BMP whose rows are stored as they are; none where all is
/// there or more than padding is missing. Leaves the device where it was.
qint64 missingBmpPadding(QIODevice& device)
{
    const qint64 start = device.pos();
    const auto resume = qScopeGuard([&] { device.seek(start); });
    const std::optional<BmpLayout> layout = readBmpLayout(device);
    if (!layout || !layout->isStored())
        return 0;
    const qint64 present = std::max<qint64>(0, device.size() - start - layout->pixelsAt);
    const qint64 missing = layout->rowBytes() * layout->height - present;
    return present >= layout->storedBytes() && missing > 0 ? missing : 0;
}

/// The toolkit's name of the format that `reader` has chosen, whichever of its names it was asked for by.
QByteArray toolkitFormat(QImageReader& reader)
{
    const QByteArray format = reader.format().toLower();
    if (format == "jpg")
        return "jpeg";
    if (format == "tif")
        return "tiff";
    return format;
}

/// The toolkit leaves alone the pixels that a BMP's data does not reach, such as the rest of a picture whose
/// run-length codes end it early, and stops at a row whose padding is missing. Here the first are the first
/// colour, and the last row is read with its padding made up. `start`, where the file starts, is negative on
/// a device that cannot seek.
QImage readBmp(QImageReader& reader, QSize claimed, qint64 start)
{
    QIODevice& device = *reader.device();
    const qint64 resume = device.pos();
    const qint64 missing = start >= 0 && device.seek(start) ? missingBmpPadding(device) : 0;
    QByteArray padded;
    QBuffer paddedFile(&padded);
    QImageReader paddedReader(&paddedFile, "bmp");
    if (missing > 0) {
        padded = device.readAll() + QByteArray(missing, '\0');
        paddedFile.open(QIODevice::ReadOnly);
    } else if (start >= 0) {
        device.seek(resume);
    }
    QImageReader& chosen = missing > 0 ? paddedReader : reader;
    QImage image;
    if (claimed.isValid() && chosen.imageFormat() != QImage::Format_Invalid) {
        image = QImage(claimed, chosen.imageFormat());
        image.fill(0);
    }
    return chosen.read(&image) ? image : QImage();
}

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
                    numbers.read(header.constData() + 2, 2) == (offsetBytes == 4 ? 42U : 43U))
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
    constexpr qint64 fileHeaderBytes = 14;
    constexpr quint32 coreHeaderBytes = 12;
    constexpr quint32 largestInfoBytes = 124;
    const qint64 start = device.pos();
    const qint64 size = device.size() - start;
    const QByteArray header = device.peek(fileHeaderBytes + 4);
    if (!header.startsWith("BM"))
        return false;
    if (header.size() < fileHeaderBytes + 4)
        return true;
    const qint64 pixelsAt = qFromLittleEndian<quint32>(header.constData() + 10);
    const quint32 infoBytes = qFromLittleEndian<quint32>(header.constData() + fileHeaderBytes);
    if (infoBytes < coreHeaderBytes || infoBytes > largestInfoBytes)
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

void requireStoredData(QIODevice& device, const QByteArray& format)
{
    const qint64 start = device.pos();
    if (device.isSequential())
        return;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    if (format == "jpeg")
        return requireJpegData(device);
    if (format == "bmp")
        return requireBmpData(device);

    std::unique_ptr<PngReader> png;
    std::unique_ptr<TiffReader> tiff;
    try {
        // Our TIFF reader takes a file from the device's start.
        if (format == "png")
            png = std::make_unique<PngReader>(device);
        else if (format == "tiff" && start == 0)
            tiff = std::make_unique<TiffReader>(device);
    } catch (const ImageError&) {
        return;
    }
    if (png)
        png->requireStoredData();
    if (tiff)
        tiff->requireStoredData();
}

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

QImage readWithinLimit(QImageReader& reader, ReadingFaults* faults)
{
    // The toolkit counts mebibytes, and reads some files at eight bytes a pixel.
    QImageReader::setAllocationLimit(int(maxImagePixels * sizeof(QRgba64) >> 20));
    reader.setAutoTransform(false);
    ReadingFaults found;
    const auto tell = qScopeGuard([&] {
        if (faults)
            *faults = found;
    });

    // The format that the reader has chosen, by the name it was given where the contents agree, and by the
    // contents otherwise; the checks below must read the file as it will. Knowing it only peeks; the
    // toolkit's reading of the header moves the device on.
    const QByteArray format = toolkitFormat(reader);
    QIODevice* device = reader.device();
    const qint64 start = device ? device->pos() : 0;
    const QSize claimed = reader.size();
    if (claimed.isValid() && !isReadableSize(claimed.width(), claimed.height())) {
        if (!claimed.isEmpty())
            found.tooLarge = claimed;
        return {};
    }
    const bool seekable = device && !device->isSequential() && !format.isEmpty();
    // Only for a caller who asks, since it reads the file once more.
    const auto endsEarly = [&] {
        if (!faults || !seekable)
            return false;
        const qint64 resume = device->pos();
        device->seek(start);
        const bool early = endsBeforeItsPicture(*device, format);
        device->seek(resume);
        return early;
    };
    if (seekable) {
        const qint64 resume = device->pos();
        try {
            device->seek(start);
            requireStoredData(*device, format);
        } catch (const ImageError& error) {
            found.reason = QString::fromUtf8(error.what());
            found.endsEarly = endsEarly();
            return {};
        }
        device->seek(resume);
    }

    QImage image;
    if (format == "bmp") {
        image = readBmp(reader, claimed, seekable ? start : -1);
    } else {
        image = reader.read();
    }
    if (image.isNull()) {
        found.endsEarly = endsEarly();
        return {};
    }
    if (!isReadableSize(image.width(), image.height()))
        return {};
    // The toolkit refuses the other formats when they are cut short.
    found.endsEarly = format == "jpeg" && endsEarly();
    return image;
}

QString tooLargeText(QSize size)
{
    return QCoreApplication::translate(
               "ImageLimits", "The picture is too large: it has %1 x %2 pixels, and at most %3 million "
                              "can be opened.")
        .arg(size.width())
        .arg(size.height())
        .arg(maxImagePixels / 1'000'000);
}

QString refusalText(const ReadingFaults& faults)
{
    if (faults.tooLarge.isValid())
        return tooLargeText(faults.tooLarge);
    QString text =
        QCoreApplication::translate("ImageLimits", "It is not a picture that can be read, or it is damaged.");
    if (!faults.reason.isEmpty())
        text += " (" + faults.reason + ")";
    if (faults.endsEarly) {
        text += "\n\n" +
                QCoreApplication::translate(
                    "ImageLimits", "The file ends early: it may not have been copied or downloaded whole.");
    }
    return text;
}
