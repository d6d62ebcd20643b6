#pragma once

// Whole picture files of each kind that the readers refuse when it is cut short, for the tests of every door
// that tells the user so.

#include "app/harness/Files.h"
#include "image/PixelViews.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <vector>

namespace cutshort {

/// Noise, so that a cut lands in the pixels.
constexpr int width = 40;
constexpr int height = 30;

struct WholeFile {
    const char* name;
    QByteArray bytes;
};

inline QByteArray toolkitFile(const QImage& picture, const char* format)
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    QImageWriter(&file, format).write(picture);
    return file.data();
}

template <class Image>
QByteArray ourFile(void (*write)(QIODevice&, const typename Image::view_t&))
{
    Image pixels(width, height);
    QRandomGenerator random(7);
    const auto view = gil::view(pixels);
    for (int y = 0; y < height; ++y) {
        for (auto pixel = view.row_begin(y); pixel != view.row_end(y); ++pixel) {
            for (int channel = 0; channel < 4; ++channel)
                (*pixel)[channel] = typename gil::channel_type<Image>::type(random.generate());
        }
    }
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    write(file, view);
    return file.data();
}

/// Each kind goes to another reader: the 8-bit PNG, the toolkit's TIFF and the BMP to the toolkit's, the
/// 16-bit PNG and TIFF and the TIFF with alpha to ours.
inline std::vector<WholeFile> wholeFiles()
{
    const QImage noise = harness::noisePicture(width, height);
    const auto png16 = [](QIODevice& device, const gil::bgra16_view_t& view) { writePng(device, view); };
    const auto tiff16 = [](QIODevice& device, const gil::bgra16_view_t& view) { writeTiff(device, view); };
    const auto tiff8 = [](QIODevice& device, const gil::bgra8_view_t& view) { writeTiff(device, view); };
    return {
        {"shallow.png", toolkitFile(noise, "png")},
        {"deep.png", ourFile<gil::bgra16_image_t>(png16)},
        {"deep.tif", ourFile<gil::bgra16_image_t>(tiff16)},
        {"alpha.tif", ourFile<gil::bgra8_image_t>(tiff8)},
        {"toolkit.tif", toolkitFile(noise.convertToFormat(QImage::Format_RGB888), "tiff")},
        {"picture.bmp", toolkitFile(noise.convertToFormat(QImage::Format_RGB888), "bmp")},
    };
}

/// A run-length coded BMP of `width` x `height` pixels and two colours whose codes stop after two rows,
/// before the end of the bitmap: the toolkit reads it, with the rows that it never reached in the first
/// colour.
inline QByteArray stoppedRunLengths()
{
    const auto le = [](auto value) {
        return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    constexpr quint32 runLength8 = 1;
    constexpr quint32 pixelsAt = 14 + 40 + 2 * 4;
    const QByteArray codes = QByteArray(1, char(width)) + '\1' + QByteArray(2, '\0') + char(width) + '\1';
    return "BM" + le(quint32(pixelsAt + codes.size())) + le(quint32(0)) + le(pixelsAt) + le(quint32(40)) +
           le(qint32(width)) + le(qint32(height)) + le(quint16(1)) + le(quint16(8)) + le(runLength8) +
           le(quint32(codes.size())) + QByteArray(8, '\0') + le(quint32(2)) + le(quint32(0)) +
           QByteArray::fromHex("00000000ffffff00") + codes;
}

/// Half of the file, and nine tenths.
inline QByteArrayList cutsOf(const QByteArray& whole)
{
    return {whole.first(whole.size() / 2), whole.first(whole.size() * 9 / 10)};
}

/// The PNG with a wrong checksum on its first chunk of pixels: damaged, but whole.
inline QByteArray withBadChecksum(QByteArray png)
{
    const qsizetype type = png.indexOf("IDAT");
    const qsizetype checksum = type + 4 + qFromBigEndian<quint32>(png.constData() + type - 4);
    png[checksum] = char(~png[checksum]);
    return png;
}

inline const QString endsEarly = "The file ends early: it may not have been copied or downloaded whole.";

} // namespace cutshort
