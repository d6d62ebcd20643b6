#pragma once

// Small files of kinds and layouts that the toolkit's readers here do not decode, each with the words that
// name it; and the layouts next to them that are read, which show that the files are sound.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace unreadfiles {

/// The value's bytes, least significant first.
template <class Value>
QByteArray littleEndian(Value value)
{
    QByteArray bytes(sizeof(Value), '\0');
    qToLittleEndian<Value>(value, bytes.data());
    return bytes;
}

/// The value's bytes, most significant first.
template <class Value>
QByteArray bigEndian(Value value)
{
    QByteArray bytes(sizeof(Value), '\0');
    qToBigEndian<Value>(value, bytes.data());
    return bytes;
}

inline QByteArray le16(int value)
{
    return littleEndian(quint16(value));
}
inline QByteArray le32(quint32 value)
{
    return littleEndian(value);
}
inline QByteArray be16(int value)
{
    return bigEndian(quint16(value));
}
inline QByteArray be32(quint32 value)
{
    return bigEndian(value);
}

inline const QByteArray tgaSignature = QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);

/// A TGA of 4 x 3 pixels of the `type` and depth, with a palette of 16 colours of 24 bits where it is of
/// mapped colours; its pixels run-length coded where the type says so, a run of each row.
inline QByteArray tga(int type, int bits, bool signed_ = true)
{
    const int width = 4;
    const int height = 3;
    const bool mapped = (type & 7) == 1;
    QByteArray file;
    file += char(0);
    file += char(mapped ? 1 : 0);
    file += char(type);
    file += mapped ? le16(0) + le16(16) + char(24) : QByteArray(5, '\0');
    file += le16(0) + le16(0) + le16(width) + le16(height) + char(bits) + char(0);
    if (mapped)
        file += QByteArray(16 * 3, '\x40');
    const int pixelBytes = (bits + 7) / 8;
    for (int y = 0; y < height; ++y) {
        if (type & 8)
            file += char(0x80 | (width - 1)) + QByteArray(pixelBytes, char(0x20 + y));
        else
            file += QByteArray(width * pixelBytes, char(0x20 + y));
    }
    return signed_ ? file + tgaSignature : file;
}

/// A classic TIFF in little-endian order of one directory of 2 x 2 samples of `bits`, uncompressed, with
/// the kind of colour `photometric` and more `entries` (tag, type, count, value), which are sorted in and
/// take the place of the usual ones of their tags; `afterHeader` comes before the directory.
inline QByteArray tiff(int photometric, int bits, std::vector<std::vector<quint32>> entries = {},
                       const QByteArray& afterHeader = {})
{
    const int samples = photometric == 2 ? 3 : 1;
    const quint32 pixelBytes = 2 * 2 * samples * quint32(bits / 8);
    const std::vector<std::vector<quint32>> usual{{256, 3, 1, 2},
                                                  {257, 3, 1, 2},
                                                  {258, 3, 1, quint32(bits)},
                                                  {259, 3, 1, 1},
                                                  {262, 3, 1, quint32(photometric)},
                                                  {273, 4, 1, 0},
                                                  {277, 3, 1, quint32(samples)},
                                                  {278, 3, 1, 2},
                                                  {279, 4, 1, pixelBytes}};
    for (const std::vector<quint32>& entry : usual) {
        if (std::ranges::none_of(entries, [&](const auto& other) { return other[0] == entry[0]; }))
            entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end());
    const quint32 directoryAt = 8 + quint32(afterHeader.size());
    const quint32 pixelsAt = directoryAt + 2 + quint32(entries.size()) * 12 + 4;
    QByteArray file = QByteArray("II*\0", 4) + le32(directoryAt) + afterHeader + le16(int(entries.size()));
    for (const std::vector<quint32>& entry : entries) {
        const quint32 value = entry[0] == 273 ? pixelsAt : entry[3];
        file += le16(int(entry[0])) + le16(int(entry[1])) + le32(entry[2]) +
                (entry[1] == 3 ? le16(int(value)) + le16(0) : le32(value));
    }
    return file + le32(0) + QByteArray(int(pixelBytes), '\x30');
}

/// A box that names a file's brands.
inline QByteArray fileTypeBox(std::initializer_list<const char*> brands)
{
    QByteArray box = QByteArray("ftyp") + *brands.begin() + le32(0);
    for (const char* brand : brands)
        box += brand;
    return be32(quint32(box.size() + 4)) + box;
}

/// A JPEG of one component of 8 x 8 samples at `precision`, every sample the same, of the frame `marker`:
/// one code of one bit for a difference of nothing and for the end of a block.
inline QByteArray jpeg(int marker, int precision)
{
    const bool lossless = marker == 0xC3;
    QByteArray file("\xFF\xD8");
    if (!lossless)
        file += QByteArray("\xFF\xDB") + be16(67) + char(0) + QByteArray(64, '\x01');
    file += QByteArray(1, '\xFF') + char(marker) + be16(11) + char(precision) + be16(8) + be16(8) + char(1) +
            char(1) + char(0x11) + char(0);
    // A table of one code of length 1, for the symbol 0, as the table of differences and of the rest.
    for (const char table : {'\x00', '\x10'})
        file += QByteArray("\xFF\xC4") + be16(20) + table + char(1) + QByteArray(15, '\0') + char(0);
    file += QByteArray("\xFF\xDA") + be16(8) + char(1) + char(1) + char(0) + char(lossless ? 1 : 0) +
            char(lossless ? 0 : 63) + char(0);
    // Two bits of nothing a block, or one a sample, and ones to the end of the byte.
    file += lossless ? QByteArray(8, '\0') : QByteArray(1, '\x3F');
    return file + "\xFF\xD9";
}

/// A BMP of 4 x 2 pixels whose info header has `headerBytes`, of `bits` a pixel and `compression`, with
/// `pixels` where they are not stored as they are.
inline QByteArray bmp(int headerBytes, int bits, quint32 compression, const QByteArray& pixels = {})
{
    const int rowBytes = (4 * bits + 31) / 32 * 4;
    const QByteArray stored = pixels.isEmpty() ? QByteArray(rowBytes * 2, '\x50') : pixels;
    QByteArray info = le32(quint32(headerBytes)) + le32(4) + le32(2) + le16(1) + le16(bits) +
                      le32(compression) + le32(quint32(stored.size())) + le32(2835) + le32(2835) + le32(0) +
                      le32(0);
    // The masks of bit fields.
    if (compression == 3 || compression == 6)
        info += le32(0xFF0000) + le32(0xFF00) + le32(0xFF) + le32(0xFF000000);
    info = info.leftJustified(headerBytes, '\0', true);
    const quint32 pixelsAt = 14 + quint32(headerBytes);
    return "BM" + le32(pixelsAt + quint32(stored.size())) + le32(0) + le32(pixelsAt) + info + stored;
}

/// A file, and the words in brackets that say what it is.
struct Named {
    const char* name;
    QByteArray bytes;
    QString kind;
};

inline const QString rawFile = "It is a camera's raw file, which this program cannot develop";

/// Sound files of kinds and layouts that are not read, by names that say nothing of what they are.
inline std::vector<Named> namedFiles(const QByteArray& png)
{
    const QString notRead = "It is %1, which this program cannot read";
    const QString notReadTga = "It is a TGA %1, which this program cannot read";
    return {
        {"older.tga", tga(2, 24, false),
         "It is a TGA of an older kind, without the signature at its end that this program needs"},
        {"older.png", tga(2, 32, false),
         "It is a TGA of an older kind, without the signature at its end that this program needs"},
        {"runs.tga", tga(10, 24), notReadTga.arg("whose pixels are run-length coded")},
        {"palette.tga", tga(1, 8), notReadTga.arg("of colours from a palette")},
        {"palette-runs.tga", tga(9, 8, false), notReadTga.arg("of colours from a palette")},
        {"grey.tga", tga(3, 8), notReadTga.arg("in grey")},
        {"fifteen.tga", tga(2, 15), "It is a TGA of 15 bits a pixel, which this program cannot read"},
        {"mosaic.tif", tiff(32803, 16, {{33421, 3, 2, 0x00020002}, {33422, 1, 4, 0x01000201}}), rawFile},
        {"linear.tif", tiff(34892, 16), rawFile},
        {"negative.tif", tiff(2, 8, {{259, 3, 1, 7}, {50706, 1, 4, 0x00000401}}), rawFile},
        {"marked.tif", tiff(2, 8, {{259, 3, 1, 6}}, QByteArray("CR\x02\0\0\0\0\0", 8)), rawFile},
        {"film.raf", QByteArray("FUJIFILMCCD-RAW 0201FF383501") + QByteArray(100, '\0'), rawFile},
        {"olympus.orf", QByteArray("IIRO\x08\0\0\0", 8) + QByteArray(100, '\0'), rawFile},
        {"lumix.rw2", QByteArray("IIU\0\x08\0\0\0", 8) + QByteArray(100, '\0'), rawFile},
        {"heap.crw", QByteArray("II\x1A\0\0\0HEAPCCDR", 14) + QByteArray(100, '\0'), rawFile},
        {"boxes.cr3", fileTypeBox({"crx ", "isom"}) + QByteArray(100, '\0'), rawFile},
        {"photo.heic", fileTypeBox({"heic", "mif1", "heic", "miaf"}) + QByteArray(100, '\0'),
         notRead.arg("a HEIC picture")},
        {"photo.avif", fileTypeBox({"avif", "avif", "mif1", "miaf"}) + QByteArray(100, '\0'),
         notRead.arg("an AVIF picture")},
        {"boxes.jp2",
         QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12) + fileTypeBox({"jp2 ", "jp2 "}) + QByteArray(100, '\0'),
         notRead.arg("a JPEG 2000 picture")},
        {"stream.j2k", QByteArray("\xFF\x4F\xFF\x51\0\x2F", 6) + QByteArray(100, '\0'),
         notRead.arg("a JPEG 2000 picture")},
        {"stream.jxl", QByteArray("\xFF\x0A\xFA\x7F", 4) + QByteArray(100, '\0'),
         notRead.arg("a JPEG XL picture")},
        {"boxes.jxl", QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12) + QByteArray(100, '\0'),
         notRead.arg("a JPEG XL picture")},
        {"layers.psd", QByteArray("8BPS\0\x01", 6) + QByteArray(100, '\0'), notRead.arg("a PSD document")},
        {"page.pdf", QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n"),
         notRead.arg("a PDF document")},
        {"drawing.svg",
         "<?xml version=\"1.0\"?>\n<!-- a square -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" "
         "height=\"4\"><rect width=\"4\" height=\"4\"/></svg>\n",
         notRead.arg("an SVG drawing")},
        {"drawing.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 4\nnewpath\n",
         notRead.arg("an EPS document")},
        {"page.ps", "%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n", notRead.arg("a PostScript document")},
        {"twelve.jpg", jpeg(0xC1, 12), "It is a JPEG of 12 bits a sample, which this program cannot read"},
        {"lossless.jpg", jpeg(0xC3, 8), "It is a lossless JPEG, which this program cannot read"},
        {"v2.bmp", bmp(52, 32, 3),
         "It is a BMP whose header has 52 bytes, a kind that this program cannot read"},
        {"v3.bmp", bmp(56, 32, 3),
         "It is a BMP whose header has 56 bytes, a kind that this program cannot read"},
        {"holds-png.bmp", bmp(124, 0, 5, png),
         "It is a BMP that holds a PNG, which this program cannot read"},
        {"holds-jpeg.bmp", bmp(124, 0, 4, jpeg(0xC0, 8)),
         "It is a BMP that holds a JPEG, which this program cannot read"},
        {"deep.bmp", bmp(40, 64, 0), "It is a BMP of 64 bits a pixel, which this program cannot read"},
        {"runs24.bmp", bmp(64, 24, 4, QByteArray("\x04\x50\x50\x50\0\0\x04\x50\x50\x50\0\x01", 12)),
         "It is a BMP whose pixels are coded in a way that this program cannot read"},
        {"notes.jpg", "Shot at dawn, f/8.\nTwo frames kept.\n", "It holds text, not a picture"},
    };
}

/// The layouts beside those that are read: the fixtures are sound.
inline std::vector<std::pair<const char*, QByteArray>> readFiles()
{
    return {{"signed.tga", tga(2, 24)},   {"signed32.tga", tga(2, 32)},      {"grey.tif", tiff(1, 8)},
            {"eight.jpg", jpeg(0xC0, 8)}, {"arithmetic.jpg", jpeg(0xC9, 8)}, {"v1.bmp", bmp(40, 32, 3)},
            {"v5.bmp", bmp(124, 32, 3)},  {"os2.bmp", bmp(64, 24, 0)}};
}

} // namespace unreadfiles
