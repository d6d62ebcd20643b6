#include "image/ImageLimits.h"

#include "image/ImageError.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"
#include "image/jpeg/JpegHeaders.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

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

/// Rows stored as they are must all be there. A run-length coded file may end its picture with two bytes,
/// and one that holds another format within it is beyond our knowledge: each gets the loose bound.
void requireBmpData(QIODevice& device)
{
    constexpr int fileHeaderBytes = 14;
    constexpr int coreHeaderBytes = 12; // the oldest, with sizes of 16 bits
    constexpr int infoHeaderBytes = 40;
    const qint64 start = device.pos();
    const QByteArray header = device.read(fileHeaderBytes + infoHeaderBytes);
    if (header.size() < fileHeaderBytes + coreHeaderBytes || !header.startsWith("BM"))
        return;
    const char* bytes = header.constData();
    const qint64 pixelsAt = qFromLittleEndian<quint32>(bytes + 10);
    const quint32 infoBytes = qFromLittleEndian<quint32>(bytes + fileHeaderBytes);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (infoBytes == coreHeaderBytes) {
        width = qFromLittleEndian<quint16>(bytes + 18);
        height = qFromLittleEndian<quint16>(bytes + 20);
        bits = qFromLittleEndian<quint16>(bytes + 24);
    } else if (infoBytes >= infoHeaderBytes && header.size() == fileHeaderBytes + infoHeaderBytes) {
        width = qFromLittleEndian<qint32>(bytes + 18);
        height = std::abs(qint64(qFromLittleEndian<qint32>(bytes + 22))); // negative from the top down
        bits = qFromLittleEndian<quint16>(bytes + 28);
        compression = qFromLittleEndian<quint32>(bytes + 30);
    }
    if (!isReadableSize(width, height) || bits <= 0 || bits > 32)
        return;
    constexpr quint32 asStored = 0;
    constexpr quint32 bitFields = 3;
    constexpr quint32 alphaBitFields = 6;
    const bool stored = compression == asStored || compression == bitFields || compression == alphaBitFields;
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    const qint64 present = std::max<qint64>(0, device.size() - start - pixelsAt);
    if (!canHold(present, stored ? 1 : mostUnknownExpansion, rowBytes * height))
        throw ImageError("The BMP's data is too short for its size");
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

QImage readWithinLimit(QImageReader& reader, QSize* tooLarge)
{
    // The toolkit counts mebibytes, and reads some files at eight bytes a pixel.
    QImageReader::setAllocationLimit(int(maxImagePixels * sizeof(QRgba64) >> 20));
    reader.setAutoTransform(false);

    // The format by the contents, whatever a name has told the reader. Knowing it only peeks; the toolkit's
    // reading of the header moves the device on.
    reader.format();
    QIODevice* device = reader.device();
    const QByteArray format = device ? QImageReader::imageFormat(device) : QByteArray();
    const qint64 start = device ? device->pos() : 0;
    const QSize claimed = reader.size();
    if (claimed.isValid() && !isReadableSize(claimed.width(), claimed.height())) {
        if (tooLarge && !claimed.isEmpty())
            *tooLarge = claimed;
        return {};
    }
    if (device && !device->isSequential() && !format.isEmpty()) {
        const qint64 resume = device->pos();
        try {
            device->seek(start);
            requireStoredData(*device, format);
        } catch (const ImageError&) {
            return {};
        }
        device->seek(resume);
    }
    const QImage image = reader.read();
    return isReadableSize(image.width(), image.height()) ? image : QImage();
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
