#pragma once

// Files whose pictures lie just within, or just beyond, what the toolkit's reader of their format takes.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>
#include <zlib.h>

#include <algorithm>

namespace boundedfiles {

/// One pixel, on a screen of `width` x `height`.
inline QByteArray gifOnScreen(quint16 width, quint16 height)
{
    QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024c01003b");
    qToLittleEndian(width, gif.data() + 6);
    qToLittleEndian(height, gif.data() + 8);
    return gif;
}

inline QByteArray pngChunk(const char* type, const QByteArray& content)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(content.size()), chunk.data());
    chunk += type + content;
    QByteArray check(4, '\0');
    qToBigEndian(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4))),
        check.data());
    return chunk + check;
}

/// A black PNG of one bit a pixel.
inline QByteArray blackPng(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 1;
    const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), '\0');
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", qCompress(rows).sliced(4)) +
           pngChunk("IEND", {});
}

/// A grey JPEG of 8 rows, `width` wide by its header: beyond what the toolkit writes, the rows that it
/// encodes are read as the start of longer ones.
inline QByteArray greyJpeg(quint16 width)
{
    constexpr int mostWritten = 65500;
    QImage picture(std::min<int>(width, mostWritten), 8, QImage::Format_Grayscale8);
    picture.fill(128);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    if (!picture.save(&file, "jpeg"))
        return {};
    QByteArray jpeg = file.data();
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    if (frame < 0)
        return {};
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

/// A TGA of 16-bit colours, black.
inline QByteArray blackTga(quint16 width, quint16 height)
{
    QByteArray header(18, '\0');
    header[2] = 2;
    qToLittleEndian(width, header.data() + 12);
    qToLittleEndian(height, header.data() + 14);
    header[16] = 16;
    const QByteArray pixels(qsizetype(width) * height * 2, '\0');
    return header + pixels + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
}

/// A PGM of one row.
inline QByteArray greyRow(int width)
{
    return "P5\n" + QByteArray::number(width) + " 1\n255\n" + QByteArray(width, '\x80');
}

/// An XBM of one row.
inline QByteArray xbmRow(int width)
{
    QByteArray values;
    for (int byte = 0; byte < (width + 7) / 8; ++byte)
        values += "0x55,";
    values.chop(1);
    return "#define row_width " + QByteArray::number(width) +
           "\n#define row_height 1\nstatic char row_bits[] = {" + values + "};\n";
}

/// An XPM of one row.
inline QByteArray xpmRow(int width)
{
    return "/* XPM */\nstatic char *row[] = {\n\"" + QByteArray::number(width) +
           " 1 1 1\",\n\"a c #808080\",\n\"" + QByteArray(width, 'a') + "\"};\n";
}

} // namespace boundedfiles
