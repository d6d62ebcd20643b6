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
    if (device.isSequential() || format != "jpeg")
        return false;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    return jpegEndsEarly(device.readAll());
}

QImage readWithinLimit(QImageReader& reader, QSize* tooLarge, bool* endsEarly)
{
    // The toolkit counts mebibytes, and reads some files at eight bytes a pixel.
    QImageReader::setAllocationLimit(int(maxImagePixels * sizeof(QRgba64) >> 20));
    reader.setAutoTransform(false);
    if (endsEarly)
        *endsEarly = false;

    // The format that the reader has chosen, by the name it was given where the contents agree, and by the
    // contents otherwise; the checks below must read the file as it will. Knowing it only peeks; the
    // toolkit's reading of the header moves the device on.
    const QByteArray format = toolkitFormat(reader);
    QIODevice* device = reader.device();
    const qint64 start = device ? device->pos() : 0;
    const QSize claimed = reader.size();
    if (claimed.isValid() && !isReadableSize(claimed.width(), claimed.height())) {
        if (tooLarge && !claimed.isEmpty())
            *tooLarge = claimed;
        return {};
    }
    const bool seekable = device && !device->isSequential() && !format.isEmpty();
    if (seekable) {
        const qint64 resume = device->pos();
        try {
            device->seek(start);
            requireStoredData(*device, format);
        } catch (const ImageError&) {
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
    if (!isReadableSize(image.width(), image.height()))
        return {};
    if (endsEarly && seekable) {
        const qint64 resume = device->pos();
        device->seek(start);
        *endsEarly = endsBeforeItsPicture(*device, format);
        device->seek(resume);
    }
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
