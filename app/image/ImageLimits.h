#pragma once

#include <QImage>
#include <QString>

class QImageReader;

/// No reader takes a picture of more pixels than this.
constexpr qint64 maxImagePixels = qint64(1) << 28;

/// Whether a picture of this size, as some header claims it, is neither empty nor beyond the limit.
constexpr bool isReadableSize(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxImagePixels / height;
}

/// Reads one picture as it is stored, without turning it. Null when it is unreadable or beyond the limit;
/// then `tooLarge`, when given, receives the size that the file claims if that is beyond the limit.
QImage readWithinLimit(QImageReader& reader, QSize* tooLarge = nullptr);

/// Tells the user that a picture of this size is beyond the limit.
QString tooLargeText(QSize size);
