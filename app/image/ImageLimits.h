#pragma once

#include <QImage>
#include <QString>

class QIODevice;
class QImageReader;

/// No reader takes a picture of more pixels than this.
constexpr qint64 maxImagePixels = qint64(1) << 28;

/// Whether a picture of this size, as some header claims it, is neither empty nor beyond the limit.
constexpr bool isReadableSize(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxImagePixels / height;
}

/// The most bytes that one byte of deflated data becomes: a length and a distance of one bit each stand for
/// 258 bytes.
constexpr qint64 mostDeflateExpansion = 1032;
/// For methods whose expansion has no useful bound, such as arithmetic and range coders. Generous for any
/// real picture, it still keeps a file of a few hundred bytes from claiming gigabytes.
constexpr qint64 mostUnknownExpansion = qint64(1) << 15;

/// Whether `stored` bytes, each of which becomes at most `mostExpansion`, can hold `needed` bytes. Neither is
/// negative.
constexpr bool canHold(qint64 stored, qint64 mostExpansion, qint64 needed)
{
    return needed / mostExpansion + (needed % mostExpansion != 0 ? 1 : 0) <= stored;
}

/// Refuses, with an `ImageError`, a file of the toolkit's `format` at the device's position, "png", "tiff",
/// "jpeg" or "bmp", whose data cannot hold the picture that its header claims. A header that we cannot read
/// is left to the toolkit, and so is a device that cannot seek. Leaves the device where it was.
void requireStoredData(QIODevice& device, const QByteArray& format);

/// Reads one picture as it is stored, without turning it. Null when it is unreadable or beyond the limit, or
/// when the file is a PNG, TIFF, JPEG or BMP whose data cannot hold the picture that its header claims. Of a
/// picture beyond the limit, `tooLarge`, when given, receives the size that the file claims.
QImage readWithinLimit(QImageReader& reader, QSize* tooLarge = nullptr);

/// Tells the user that a picture of this size is beyond the limit.
QString tooLargeText(QSize size);
