#pragma once

// TIFF files of every storage that the library decodes: in one plane or one for each sample, in strips or in
// tiles, with straight or premultiplied alpha, under any compression. Each holds known samples, so that what
// a reader shows can be told pixel by pixel.

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <tiffio.h>

#include <vector>

namespace tiffmatrix {

struct Storage {
    quint16 photometric = PHOTOMETRIC_RGB;
    int bits = 8;
    bool alpha = false;
    bool associated = false;
    bool separate = false;
    /// In tiles of 16 x 16 pixels, or in strips of two rows, or of as many as a block of YCbCr has.
    bool tiled = false;
    quint16 compression = COMPRESSION_NONE;
    /// Of YCbCr, the pixels across and down that share their Cb and Cr.
    quint16 across = 1;
    quint16 down = 1;
};

inline int colourSamplesOf(quint16 photometric)
{
    return photometric == PHOTOMETRIC_SEPARATED                                 ? 4
           : photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR ? 3
                                                                                : 1;
}

inline int samplesOf(const Storage& storage)
{
    return colourSamplesOf(storage.photometric) + (storage.alpha ? 1 : 0);
}

/// The largest sample of the depth.
inline quint32 fullScaleOf(int bits)
{
    return (quint32(1) << bits) - 1;
}

/// The samples of pixel (x, y) at the storage's depth: colour, or grey, or a palette's index, or ink, then
/// alpha. They run through every value of the depth, and the alpha through every other. Premultiplied
/// colour is never more than its alpha.
inline std::vector<quint32> samplesAt(int x, int y, const Storage& storage)
{
    const quint32 full = fullScaleOf(storage.bits);
    const int colours = colourSamplesOf(storage.photometric);
    std::vector<quint32> samples;
    const quint32 alpha = storage.alpha ? quint32(x * 7 + y * 3 + 1) % (full + 1) : full;
    for (int sample = 0; sample < colours; ++sample) {
        quint32 value = quint32(x * 37 + y * 11 + sample * 101) * 2654435761u % (full + 1);
        if (storage.photometric == PHOTOMETRIC_SEPARATED && sample == 3)
            value /= 4; // little black, lest most pixels be black whatever the other inks
        if (storage.associated)
            value = value * alpha / full;
        samples.push_back(value);
    }
    if (storage.alpha)
        samples.push_back(alpha);
    return samples;
}

/// Puts `value`, of `bits` bits, at bit `at` of `row`, from the highest bit, in the machine's byte order for
/// 16 bits as the library writes them.
inline void put(std::vector<uchar>& row, qsizetype at, quint32 value, int bits)
{
    if (bits == 16) {
        const auto sample = quint16(value);
        std::memcpy(&row[at / 8], &sample, sizeof sample);
        return;
    }
    for (int bit = bits - 1; bit >= 0; --bit, ++at) {
        if (value >> bit & 1)
            row[at / 8] |= uchar(0x80 >> (at % 8));
    }
}

/// The palette of the depth: index i is red i, green the full scale less i, and blue a third of it, each
/// spread over 16 bits.
inline std::vector<quint16> paletteOf(int bits, int channel)
{
    const quint32 full = fullScaleOf(bits);
    std::vector<quint16> colours(std::size_t(full) + 1);
    for (quint32 index = 0; index <= full; ++index) {
        const quint32 value = channel == 0 ? index : channel == 1 ? full - index : index / 3;
        colours[index] = quint16(value * 65535 / full);
    }
    return colours;
}

/// A row of `count` pixels from (left, y), the samples of `plane` only or all of them, packed as stored.
inline std::vector<uchar> packedRow(int left, int y, int count, int width, const Storage& storage, int plane)
{
    const int samples = samplesOf(storage);
    const int inRow = storage.separate ? 1 : samples;
    std::vector<uchar> row(std::size_t((qint64(count) * inRow * storage.bits + 7) / 8));
    qsizetype at = 0;
    for (int x = left; x < left + count; ++x) {
        const std::vector<quint32> all =
            x < width ? samplesAt(x, y, storage) : std::vector<quint32>(std::size_t(samples), 0);
        for (int sample = 0; sample < samples; ++sample) {
            if (storage.separate && sample != plane)
                continue;
            put(row, at, all[std::size_t(sample)], storage.bits);
            at += storage.bits;
        }
    }
    return row;
}

/// Whether the storage's colour is YCbCr whose Cb and Cr are shared by several pixels, in one plane and
/// without alpha: its strips and tiles then hold blocks of pixels, each the Y of every pixel of the block and
/// then the Cb and Cr of its first.
inline bool inBlocks(const Storage& storage)
{
    return storage.photometric == PHOTOMETRIC_YCBCR && storage.across * storage.down > 1 &&
           !storage.separate && !storage.alpha;
}

/// The blocks of the `columns` x `rows` pixels from (left, top), as a strip or a tile of them stores them.
inline std::vector<uchar> blocksOf(int left, int top, int columns, int rows, int width, int height,
                                   const Storage& storage)
{
    std::vector<uchar> blocks;
    const auto sampleAt = [&](int x, int y, int sample) {
        return x < width && y < height ? uchar(samplesAt(x, y, storage)[std::size_t(sample)]) : uchar(0);
    };
    for (int blockTop = top; blockTop < top + rows; blockTop += storage.down) {
        for (int blockLeft = left; blockLeft < left + columns; blockLeft += storage.across) {
            for (int y = blockTop; y < blockTop + storage.down; ++y) {
                for (int x = blockLeft; x < blockLeft + storage.across; ++x)
                    blocks.push_back(sampleAt(x, y, 0));
            }
            blocks.push_back(sampleAt(blockLeft, blockTop, 1));
            blocks.push_back(sampleAt(blockLeft, blockTop, 2));
        }
    }
    return blocks;
}

/// A TIFF of `width` x `height` pixels of `samplesAt`, stored as `storage` says; empty where the library
/// would not write it.
inline QByteArray tiffFile(int width, int height, const Storage& storage)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("file.tif");
    TIFF* tiff = TIFFOpen(qPrintable(path), "w");
    if (!tiff)
        return {};
    const int samples = samplesOf(storage);
    constexpr int tileSide = 16;
    const int rowsPerStrip = std::max(2, int(storage.down));
    bool written = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) &&
                   TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) &&
                   TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, storage.bits) &&
                   TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) &&
                   TIFFSetField(tiff, TIFFTAG_COMPRESSION, storage.compression) &&
                   TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, storage.photometric) &&
                   TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                                storage.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (storage.tiled)
        written = written && TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide) &&
                  TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
    else
        written = written && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (storage.alpha) {
        const quint16 kind = storage.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        written = written && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (storage.photometric == PHOTOMETRIC_PALETTE) {
        const std::vector<quint16> red = paletteOf(storage.bits, 0);
        const std::vector<quint16> green = paletteOf(storage.bits, 1);
        const std::vector<quint16> blue = paletteOf(storage.bits, 2);
        written = written && TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (storage.photometric == PHOTOMETRIC_YCBCR)
        written = written && TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, storage.across, storage.down);
    if (inBlocks(storage)) {
        const int columns = storage.tiled ? tileSide : width;
        const int rows = storage.tiled ? tileSide : rowsPerStrip;
        std::uint32_t index = 0;
        for (int top = 0; written && top < height; top += rows) {
            for (int left = 0; written && left < width; left += columns, ++index) {
                // The last strip holds the rows that are left.
                std::vector<uchar> blocks =
                    blocksOf(left, top, columns, storage.tiled ? rows : std::min(rows, height - top), width,
                             height, storage);
                written =
                    (storage.tiled
                         ? TIFFWriteEncodedTile(tiff, index, blocks.data(), tmsize_t(blocks.size()))
                         : TIFFWriteEncodedStrip(tiff, index, blocks.data(), tmsize_t(blocks.size()))) >= 0;
            }
        }
        TIFFClose(tiff);
        QFile file(path);
        return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    const int planes = storage.separate ? samples : 1;
    for (int plane = 0; written && plane < planes; ++plane) {
        if (!storage.tiled) {
            for (int y = 0; written && y < height; ++y) {
                std::vector<uchar> row = packedRow(0, y, width, width, storage, plane);
                written = TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane)) == 1;
            }
            continue;
        }
        for (int top = 0; written && top < height; top += tileSide) {
            for (int left = 0; written && left < width; left += tileSide) {
                std::vector<uchar> tile;
                for (int y = top; y < top + tileSide; ++y) {
                    const std::vector<uchar> row =
                        y < height
                            ? packedRow(left, y, tileSide, width, storage, plane)
                            : std::vector<uchar>(packedRow(0, 0, tileSide, width, storage, plane).size());
                    tile.insert(tile.end(), row.begin(), row.end());
                }
                written = TIFFWriteTile(tiff, tile.data(), std::uint32_t(left), std::uint32_t(top), 0,
                                        std::uint16_t(plane)) >= 0;
            }
        }
    }
    TIFFClose(tiff);
    QFile file(path);
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A sample of `bits` bits at 8: the high byte of 16, and a smaller one spread over the full scale.
inline int eightBitsOf(quint32 value, int bits)
{
    return bits == 16 ? int((value + 128) / 257) : int(value * 255 / fullScaleOf(bits));
}

/// Straight colour from premultiplied, at 8 bits, the brighter clipped.
inline int straight(int colour, int alpha)
{
    return alpha == 0 ? colour : std::min(255, (colour * 255 + alpha / 2) / alpha);
}

/// The picture as the storage holds it, at 8 bits with straight alpha: grey from white turned round, a
/// palette's colours by their high bytes, inks to the colours that they leave, darkened by the black.
inline QImage expectedPicture(int width, int height, const Storage& storage)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    const std::vector<quint16> palette[] = {paletteOf(storage.bits, 0), paletteOf(storage.bits, 1),
                                            paletteOf(storage.bits, 2)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::vector<quint32> samples = samplesAt(x, y, storage);
            const int alpha = storage.alpha ? eightBitsOf(samples.back(), storage.bits) : 255;
            int colour[3] = {};
            for (int channel = 0; channel < 3; ++channel) {
                switch (storage.photometric) {
                case PHOTOMETRIC_PALETTE:
                    colour[channel] = palette[channel][samples[0]] >> 8;
                    break;
                case PHOTOMETRIC_MINISBLACK:
                    colour[channel] = eightBitsOf(samples[0], storage.bits);
                    break;
                case PHOTOMETRIC_MINISWHITE:
                    colour[channel] = 255 - eightBitsOf(samples[0], storage.bits);
                    break;
                case PHOTOMETRIC_SEPARATED:
                    colour[channel] = (255 - eightBitsOf(samples[3], storage.bits)) *
                                      (255 - eightBitsOf(samples[std::size_t(channel)], storage.bits)) / 255;
                    break;
                default:
                    colour[channel] = eightBitsOf(samples[std::size_t(channel)], storage.bits);
                }
                if (storage.associated)
                    colour[channel] = straight(colour[channel], alpha);
            }
            picture.setPixel(x, y, qRgba(colour[0], colour[1], colour[2], alpha));
        }
    }
    return picture;
}

} // namespace tiffmatrix
