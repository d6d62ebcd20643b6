#pragma once

// Whole picture files of each kind that the readers refuse when it is cut short, and of kinds that they read
// in part, for the tests of every door that tells the user so.

#include "app/harness/Files.h"
#include "image/PixelViews.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// After <cstdio>, which it needs.
#include <jpeglib.h>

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

/// A TGA of colours stored as they are, from the top row down, with the signature at its end by which the
/// toolkit knows it, and with the words that identify it after its header, where there are any.
inline QByteArray tgaFile(const QImage& picture, const QByteArray& identity = {})
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const auto le = [](quint16 value) { return QByteArray(1, char(value & 0xFF)) + char(value >> 8); };
    QByteArray file = char(identity.size()) + QByteArray::fromHex("0002") + QByteArray(9, '\0') +
                      le(quint16(rgb.width())) + le(quint16(rgb.height())) + char(24) + char(0x20) + identity;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            file += char(qBlue(pixel));
            file += char(qGreen(pixel));
            file += char(qRed(pixel));
        }
    }
    return file + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
}

/// A JPEG that libjpeg writes of `width` x `height` pixels of `components` samples each, in grey or in RGB,
/// coded arithmetically where `arithmetic`: `set(info)` changes what it will write once the defaults are set,
/// and `row(y)` gives the samples of each row.
template <typename Set, typename Row>
QByteArray writtenJpeg(int width, int height, int components, bool arithmetic, Set set, Row row)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    set(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* samples = const_cast<JSAMPLE*>(row(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &samples, 1);
    }
    jpeg_finish_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    jpeg_destroy_compress(&info);
    return bytes;
}

/// A JPEG of the picture, coded arithmetically, in one scan or in several: in grey where the picture is of
/// 8-bit grey, in colour otherwise.
inline QByteArray arithmeticJpeg(const QImage& picture, bool progressive = false)
{
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const QImage samples = grey ? picture : picture.convertToFormat(QImage::Format_RGB888);
    return writtenJpeg(
        picture.width(), picture.height(), grey ? 1 : 3, true,
        [&](jpeg_compress_struct& info) {
            if (progressive)
                jpeg_simple_progression(&info);
        },
        [&](int y) { return static_cast<const JSAMPLE*>(samples.constScanLine(y)); });
}

/// A PGM of the picture's greys with its samples written out as numbers, a row to a line.
inline QByteArray plainPgm(const QImage& picture)
{
    QByteArray file =
        "P2\n" + QByteArray::number(picture.width()) + ' ' + QByteArray::number(picture.height()) + "\n255\n";
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            file += QByteArray::number(qGray(picture.pixel(x, y))) + ' ';
        file += '\n';
    }
    return file;
}

/// An MNG that holds the PNG as its one picture, in a frame of its size.
inline QByteArray mngFile(const QByteArray& png)
{
    const auto chunk = [](const char* type, const QByteArray& content) {
        QByteArray bytes(4, '\0');
        qToBigEndian(quint32(content.size()), bytes.data());
        bytes += QByteArray(type) + content;
        const auto checksum = quint32(
            crc32_z(0, reinterpret_cast<const Bytef*>(bytes.constData() + 4), std::size_t(bytes.size() - 4)));
        bytes += QByteArray(4, '\0');
        qToBigEndian(checksum, bytes.data() + bytes.size() - 4);
        return bytes;
    };
    QByteArray header(28, '\0');
    std::memcpy(header.data(), png.constData() + 16, 8); // the width and the height
    qToBigEndian(quint32(1), header.data() + 8);         // ticks a second
    return "\x8AMNG\r\n\x1A\n" + chunk("MHDR", header) + png.sliced(8) + chunk("MEND", {});
}

/// Each kind goes to another reader: the 8-bit PNG, the toolkit's TIFF, the WebP, the PPM, the PGM of
/// numbers, the icon, the ICNS, the MNG, the TGAs, the XPM and the BMP to the toolkit's, the 16-bit PNG and
/// TIFF and the TIFF with alpha to ours. The BMP comes last.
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
        {"picture.webp", toolkitFile(noise, "webp")},
        {"picture.ppm", toolkitFile(noise, "ppm")},
        {"plain.pgm", plainPgm(noise)},
        {"picture.ico", toolkitFile(noise, "ico")},
        {"picture.icns", toolkitFile(noise.scaled(32, 32), "icns")},
        {"picture.mng", mngFile(toolkitFile(noise, "png"))},
        {"picture.tga", tgaFile(noise)},
        {"named.tga", tgaFile(noise, "noise")},
        {"picture.xpm", toolkitFile(noise, "xpm")},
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

/// How a GIF of `gifPicture()` is written.
struct GifLayout {
    int frames = 1;          ///< the first is what is read; the others are noise of another seed
    bool interlaced = false; ///< rows in the four passes
    bool extensions = false; ///< a loop, a comment and each frame's control block
    QSize size{width, height};
};

/// A picture of greys, as the toolkit reads a GIF of `gifFile`.
inline QImage gifPicture(QSize size = {width, height}, quint32 seed = 7)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, 0xFF000000 | random.bounded(256) * 0x010101U);
    }
    return picture;
}

/// A GIF of the `gifPicture` of its size and as many more frames as `layout` asks for, with a grey table of
/// 256 colours. Its codes are all of single pixels, and grow wider as the decoder's table grows, as a decoder
/// expects: a cut anywhere in them takes pixels away.
inline QByteArray gifFile(const GifLayout& layout = {})
{
    const auto le = [](quint16 value) { return QByteArray(1, char(value & 0xFF)) + char(value >> 8); };
    const auto subBlocks = [](const QByteArray& data) {
        QByteArray blocks;
        for (qsizetype at = 0; at < data.size(); at += 255)
            blocks += char(std::min<qsizetype>(255, data.size() - at)) + data.mid(at, 255);
        return blocks + '\0';
    };
    const auto codesOf = [&](const QImage& picture) {
        constexpr int clear = 256;
        constexpr int end = 257;
        QByteArray codes;
        quint32 bits = 0;
        int held = 0;
        int codeBits = 9;
        int next = clear + 2;
        const auto put = [&](int code) {
            bits |= quint32(code) << held;
            for (held += codeBits; held >= 8; held -= 8, bits >>= 8)
                codes += char(bits & 0xFF);
        };
        // The decoder adds a string to its table with each code but the first, and widens the codes when the
        // table's next string needs another bit.
        const auto putSingle = [&](int colour, bool first) {
            put(colour);
            if (!first && ++next == 1 << codeBits && codeBits < 12)
                ++codeBits;
        };
        std::vector<int> rows;
        constexpr std::array<std::pair<int, int>, 4> passes{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
        for (const auto& [first, step] : passes) {
            for (int y = layout.interlaced ? first : 0; y < picture.height();
                 y += layout.interlaced ? step : 1)
                rows.push_back(y);
            if (!layout.interlaced)
                break;
        }
        put(clear);
        bool first = true;
        for (const int y : rows) {
            for (int x = 0; x < picture.width(); ++x)
                putSingle(qBlue(picture.pixel(x, y)), std::exchange(first, false));
        }
        put(end);
        if (held > 0)
            codes += char(bits & 0xFF);
        return codes;
    };
    const auto [frameWidth, frameHeight] =
        std::pair(quint16(layout.size.width()), quint16(layout.size.height()));
    QByteArray file = "GIF89a" + le(frameWidth) + le(frameHeight) + char(0xF7) + '\0' + '\0';
    for (int index = 0; index < 256; ++index)
        file += QByteArray(3, char(index));
    if (layout.extensions) {
        file += QByteArray::fromHex("21FF0B") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000");
        file += QByteArray::fromHex("21FE") + subBlocks("whole, with a comment");
    }
    for (int frame = 0; frame < layout.frames; ++frame) {
        if (layout.extensions)
            file += QByteArray::fromHex("21F904000A000000");
        file += ',' + le(0) + le(0) + le(frameWidth) + le(frameHeight) + char(layout.interlaced ? 0x40 : 0) +
                '\x08';
        file += subBlocks(codesOf(gifPicture(layout.size, 7 + frame)));
    }
    return file + ';';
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

/// The bytes with the number of `bytes` bytes at `at`, the most significant first, changed to `value`.
inline QByteArray withNumber(QByteArray file, qsizetype at, int bytes, quint32 value)
{
    for (int byte = bytes - 1; byte >= 0; --byte, value >>= 8)
        file[at + byte] = char(value & 0xFF);
    return file;
}

struct DamagedFile {
    const char* name;
    const char* format;
    QByteArray bytes;
};

/// Files of each kind that has a mark of its end, each with a byte changed so that a part points past the
/// file's end, or so that values are missing, and each ending with that mark: damaged, not cut.
inline std::vector<DamagedFile> damagedFiles()
{
    const QImage noise = harness::noisePicture(width, height);
    // A comment, whose length then runs past the end.
    const QByteArray jpeg = toolkitFile(noise, "jpeg");
    const QByteArray commented = QByteArray(jpeg).insert(2, QByteArray::fromHex("fffe0006") + "note");
    const QByteArray png = toolkitFile(noise, "png");
    const qsizetype pixels = png.indexOf("IDAT") - 4;
    const auto png16 = [](QIODevice& device, const gil::bgra16_view_t& view) { writePng(device, view); };
    const QByteArray deep = ourFile<gil::bgra16_image_t>(png16);
    // A pixel with a table of two colours, which then claims 256 of them.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=");
    const QByteArray xbm = toolkitFile(noise.convertToFormat(QImage::Format_Mono), "xbm");
    const QByteArray xpm = toolkitFile(noise, "xpm");
    // An icon of a PNG, whose entry gives it more bytes than the file holds.
    QByteArray icon = QByteArray::fromHex("000001000100281e000001002000") + QByteArray(8, '\0') + png;
    qToLittleEndian(quint32(png.size() + 100), icon.data() + 14);
    qToLittleEndian(quint32(22), icon.data() + 18);
    constexpr qsizetype mngHeader = 8;
    constexpr qsizetype tgaHeight = 14;
    return {
        {"segment.jpg", "jpeg", withNumber(commented, 4, 2, 0xFFF0)},
        {"chunk.png", "png", withNumber(png, pixels, 4, 0x00FFFFFF)},
        {"deep chunk.png", "png", withNumber(deep, deep.indexOf("IDAT") - 4, 4, 0x00FFFFFF)},
        {"colours.gif", "gif", withNumber(gif, 10, 1, 0x87)},
        {"value.xbm", "xbm", QByteArray(xbm).replace(xbm.indexOf("0x", xbm.indexOf('{')), 2, "0y")},
        {"rows.xpm", "xpm", QByteArray(xpm).replace(xpm.indexOf('"') + 1, 5, "40 90")},
        {"height.tga", "tga", withNumber(tgaFile(noise), tgaHeight, 1, 0xFF)},
        {"chunk.mng", "mng", withNumber(mngFile(png), mngHeader, 4, 0x00FFFFFF)},
        {"entry.ico", "ico", icon},
    };
}

/// XPMs whose strings are all there, but whose rows lack pixels or give pixels of no colour that the file
/// gives: the toolkit reads each, and makes those pixels up.
inline std::vector<DamagedFile> xpmsLackingPixels()
{
    const QByteArray head = "/* XPM */\nstatic char *p[] = {\n";
    // Of more than 256 colours, which the toolkit reads into a picture of colours rather than of a palette.
    const QByteArray noise = toolkitFile(harness::noisePicture(width, height), "xpm");
    const qsizetype lastRow = noise.lastIndexOf('"', noise.lastIndexOf('"') - 1) + 1;
    return {
        {"short row.xpm", "xpm",
         head + "\"3 2 2 1\",\n\"a c #FF0000\",\n\"b c #0000FF\",\n\"ab\",\n\"bab\"};\n"},
        {"half a pixel.xpm", "xpm",
         head + "\"3 2 2 2\",\n\"aa c #FF0000\",\n\"bb c #0000FF\",\n\"aabba\",\n\"bbaabb\"};\n"},
        {"no colour.xpm", "xpm",
         head + "\"3 2 2 1\",\n\"a c #FF0000\",\n\"b c #0000FF\",\n\"axa\",\n\"bab\"};\n"},
        // A colour more than the header gives, taken for the first row.
        {"colour for a row.xpm", "xpm",
         head + "\"3 2 1 1\",\n\"a c #FF0000\",\n\"b c #0000FF\",\n\"aba\",\n\"bab\"};\n"},
        {"short row of colours.xpm", "xpm", QByteArray(noise).remove(lastRow, 2)},
        {"no colour of five characters.xpm", "xpm",
         head + "\"2 1 2 5\",\n\"abcde c #FF0000\",\n\"bbcdf c #0000FF\",\n\"abcdebbcde\"};\n"},
        {"no colour of nine characters.xpm", "xpm",
         head +
             "\"2 1 2 9\",\n\"abcdefghi c #FF0000\",\n\"abcdefghj c #0000FF\",\n\"abcdefghjabcdefghh\"};\n"},
    };
}

struct CutByChance {
    const char* name;
    const char* format;
    QByteArray whole;
    qsizetype cutAt; ///< just after the bytes that are the mark
};

/// Whole files of kinds that have a mark of their end, each with where a cut leaves it ending with bytes that
/// are that mark but end no picture of the file's own: cut there, they are cut, not damaged.
inline std::vector<CutByChance> cutByChanceFiles()
{
    const QImage noise = harness::noisePicture(width, height);
    // A thumbnail in a segment of its own, at the segment's end and with more after it.
    const QByteArray thumbnail = toolkitFile(harness::noisePicture(8, 8, 3), "jpeg");
    const auto withSegment = [&](const QByteArray& after) {
        const QByteArray content = QByteArray("Exif\0\0", 6) + thumbnail + after;
        return QByteArray(toolkitFile(noise, "jpeg"))
            .insert(2,
                    withNumber(QByteArray::fromHex("ffe10000") + content, 2, 2, quint32(content.size() + 2)));
    };
    const qsizetype thumbnailEnd = 2 + 4 + 6 + thumbnail.size();
    // A preview in a chunk of its own, cut before the chunk's checksum.
    const QByteArray preview = toolkitFile(harness::noisePicture(4, 4, 5), "png");
    constexpr qsizetype afterHeader = 8 + 25;
    const QByteArray png =
        QByteArray(toolkitFile(noise, "png"))
            .insert(afterHeader, withNumber(QByteArray(4, '\0') + "prVw", 0, 4, quint32(preview.size())) +
                                     preview + QByteArray(4, '\0'));
    // Pixels whose characters are a brace and a semicolon.
    const QByteArray xpm = "/* XPM */\nstatic const char *p[] = {\n\"4 2 2 1\",\n\"} c #000000\",\n"
                           "\"; c #FFFFFF\",\n\"};};\",\n\";};}\"\n};\n";
    // Codes that hold a zero and a semicolon, as a chain's end and the trailer do, where the picture goes on.
    const QByteArray gif = gifFile({1, false, false, {40, 40}});
    constexpr qsizetype gifCodesAt = 13 + 256 * 3 + 10 + 1;
    return {
        {"codes.gif", "gif", gif, gif.indexOf(QByteArray("\0;", 2), gifCodesAt) + 2},
        {"thumbnail last.jpg", "jpeg", withSegment({}), thumbnailEnd},
        {"thumbnail first.jpg", "jpeg", withSegment(QByteArray(64, '\0')), thumbnailEnd},
        {"preview.png", "png", png, afterHeader + 8 + preview.size()},
        {"pixels.xpm", "xpm", xpm, xpm.indexOf("};};") + 2},
    };
}

} // namespace cutshort
