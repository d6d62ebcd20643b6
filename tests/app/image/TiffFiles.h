#pragma once

// TIFF files of any layout and orientation, written sample by sample, for the tests of the readers and of
// every door that opens a picture.

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace tifffiles {

struct Layout {
    int bits = 8;
    /// With alpha, one more than the colour: 4 for RGB, 2 for grey, 5 for CMYK.
    int samples = 3;
    quint16 photometric = PHOTOMETRIC_RGB;
    quint16 sampleFormat = SAMPLEFORMAT_UINT;
    /// As the file stores its rows, 1 to 8.
    quint16 orientation = ORIENTATION_TOPLEFT;
    quint16 compression = COMPRESSION_NONE;
    quint16 predictor = PREDICTOR_NONE;
};

/// Half precision of a value in 0..1, rounded down.
inline quint16 halfOf(float value)
{
    if (value <= 0)
        return 0;
    int exponent = 0;
    const float fraction =
        std::frexp(value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    const auto mantissa = quint16(std::floor((fraction * 2 - 1) * 1024));
    return quint16((exponent - 1 + 15) << 10 | mantissa);
}

/// Whether the layout holds CIE luminance, or luminance and chromaticity, by the SGILog codecs: the samples
/// of 8 bits are then given to the codec as grey Y, or as the X, Y and Z of sRGB, in 0..1.
inline bool isLogLuminance(const Layout& layout)
{
    return layout.photometric == PHOTOMETRIC_LOGL || layout.photometric == PHOTOMETRIC_LOGLUV;
}

/// One sample of 8 bits, `value`, in the layout's form, put at bit `at` of `row`.
inline void putSample(std::vector<uchar>& row, qsizetype at, int value, const Layout& layout)
{
    const int bits = layout.bits;
    if (isLogLuminance(layout)) {
        const float sample = float(value) / 255;
        std::memcpy(&row[at / 8], &sample, sizeof sample);
        return;
    }
    if (layout.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        if (bits == 32) {
            const float sample = float(value) / 255;
            std::memcpy(&row[at / 8], &sample, sizeof sample);
        } else {
            const quint16 sample = halfOf(float(value) / 255);
            std::memcpy(&row[at / 8], &sample, sizeof sample);
        }
        return;
    }
    if (bits == 16) {
        const auto sample =
            quint16(layout.sampleFormat == SAMPLEFORMAT_INT ? (value - 128) * 256 : value * 257);
        std::memcpy(&row[at / 8], &sample, sizeof sample);
        return;
    }
    const auto sample = quint64(layout.sampleFormat == SAMPLEFORMAT_INT ? quint8(value - 128) : value);
    const quint64 scaled = bits >= 8 ? sample << (bits - 8) : sample >> (8 - bits);
    if (bits == 32) {
        const auto word = quint32(scaled);
        std::memcpy(&row[at / 8], &word, sizeof word);
        return;
    }
    // Packed from the highest bit, as 1, 2, 4, 12, 14 and 24 bits are.
    for (int bit = bits - 1; bit >= 0; --bit, ++at) {
        if (scaled >> bit & 1)
            row[at / 8] |= uchar(0x80 >> (at % 8));
    }
}

/// The samples of a pixel at 8 bits: red, green, blue or grey or a palette's index or CMYK, then alpha.
inline std::vector<int> samplesOf(QRgb pixel, const Layout& layout)
{
    std::vector<int> samples;
    switch (layout.photometric) {
    case PHOTOMETRIC_LOGLUV: {
        // Linear sRGB to CIE XYZ, scaled back to 8 bits.
        const auto linear = [](int sample) { return std::pow(sample / 255.0, 2.2); };
        const double red = linear(qRed(pixel));
        const double green = linear(qGreen(pixel));
        const double blue = linear(qBlue(pixel));
        const auto scaled = [](double value) { return int(std::lround(std::min(value, 1.0) * 255)); };
        samples = {scaled(0.4124 * red + 0.3576 * green + 0.1805 * blue),
                   scaled(0.2126 * red + 0.7152 * green + 0.0722 * blue),
                   scaled(0.0193 * red + 0.1192 * green + 0.9505 * blue)};
        break;
    }
    case PHOTOMETRIC_SEPARATED:
        samples = {255 - qRed(pixel), 255 - qGreen(pixel), 255 - qBlue(pixel), 0};
        break;
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_LOGL:
        samples = {qGray(pixel)};
        break;
    case PHOTOMETRIC_MINISWHITE:
        samples = {255 - qGray(pixel)};
        break;
    default:
        samples = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    }
    if (qsizetype(samples.size()) < layout.samples)
        samples.push_back(qAlpha(pixel));
    return samples;
}

/// A TIFF of `stored`, its rows as the file stores them, in one strip. A palette maps each index i to red i,
/// green 255 - i and blue i / 2, scaled to the palette's depth. The Log kinds store what their codec makes of
/// the samples, with the depth and the sample format that it gives them.
inline QByteArray tiffFile(const QImage& stored, const Layout& layout)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("file.tif");
    TIFF* tiff = TIFFOpen(qPrintable(path), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, stored.width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, stored.height());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, stored.height());
    if (layout.compression == COMPRESSION_JPEG && layout.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (isLogLuminance(layout))
        TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    if (layout.predictor != PREDICTOR_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, layout.predictor);
    const int colours = layout.photometric == PHOTOMETRIC_SEPARATED ? 4
                        : layout.photometric == PHOTOMETRIC_RGB || layout.photometric == PHOTOMETRIC_YCBCR ||
                                layout.photometric == PHOTOMETRIC_CIELAB ||
                                layout.photometric == PHOTOMETRIC_LOGLUV
                            ? 3
                            : 1;
    if (layout.samples > colours) {
        const quint16 alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        const int entries = 1 << layout.bits;
        std::vector<quint16> red(entries), green(entries), blue(entries);
        for (int index = 0; index < entries; ++index) {
            const int eight = index * 255 / (entries - 1);
            red[index] = quint16(eight * 257), green[index] = quint16((255 - eight) * 257);
            blue[index] = quint16(eight / 2 * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // The JPEG codec takes RGB samples and converts them itself.
    const int samplesInRow = layout.photometric == PHOTOMETRIC_YCBCR ? 3 : layout.samples;
    const int bitsInRow = isLogLuminance(layout) ? 32 : layout.bits;
    const auto rowBytes = qsizetype((stored.width() * samplesInRow * bitsInRow + 7) / 8);
    for (int y = 0; y < stored.height(); ++y) {
        std::vector<uchar> row(rowBytes);
        qsizetype at = 0;
        for (int x = 0; x < stored.width(); ++x) {
            for (const int sample : samplesOf(stored.pixel(x, y), layout)) {
                putSample(row, at, sample, layout);
                at += bitsInRow;
            }
        }
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The little-endian TIFF with the short `tag` of its first directory set to `value`, which libtiff would not
/// write; unchanged where there is no such tag.
inline QByteArray withShortTag(QByteArray tiff, quint16 tag, quint16 value)
{
    const auto at = [&](qsizetype offset, auto value) {
        std::memcpy(&value, tiff.constData() + offset, sizeof value);
        return value;
    };
    const auto directory = qsizetype(at(4, quint32()));
    for (int entry = 0; entry < at(directory, quint16()); ++entry) {
        const qsizetype field = directory + 2 + 12 * entry;
        if (at(field, quint16()) == tag)
            std::memcpy(tiff.data() + field + 8, &value, sizeof value);
    }
    return tiff;
}

/// The picture as the toolkit shows the bytes, turned upright by their tag.
inline QImage shownByToolkit(QByteArray bytes)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    return reader.read();
}

/// The orientation tag of the file's first picture; 0 where there is none.
inline int orientationOf(const QString& path)
{
    TIFF* tiff = TIFFOpen(qPrintable(path), "r");
    if (!tiff)
        return 0;
    quint16 orientation = 0;
    TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFClose(tiff);
    return orientation;
}

/// The compression and predictor tags of the file's first picture, as libtiff gives them where they are
/// missing; {0, 0} where there is no such file.
inline std::pair<int, int> packingOf(const QString& path)
{
    TIFF* tiff = TIFFOpen(qPrintable(path), "r");
    if (!tiff)
        return {0, 0};
    quint16 compression = 0;
    quint16 predictor = PREDICTOR_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor);
    TIFFClose(tiff);
    return {compression, predictor};
}

} // namespace tifffiles
