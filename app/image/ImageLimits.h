#pragma once

#include "image/ImageBounds.h"

#include <QImage>
#include <QString>

class QIODevice;
class QImageReader;

/// Refuses, with an `ImageError`, a file of the toolkit's `format` at the device's position, "png", "tiff",
/// "jpeg" or "bmp", whose data cannot hold the picture that its header claims. A header that we cannot read
/// is left to the toolkit, and so is a device that cannot seek. Leaves the device where it was.
void requireStoredData(QIODevice& device, const QByteArray& format);

/// Whether the file of the toolkit's `format` at the device's position ends before its picture does, so
/// that the toolkit reads only a part of it and makes up the rest. Only a JPEG is read so; the toolkit
/// refuses other files that are cut short. Leaves the device where it was.
bool endsBeforeItsPicture(QIODevice& device, const QByteArray& format);

/// Reads one picture as it is stored, without turning it. Null when it is unreadable or beyond the limit, or
/// when the file is a PNG, TIFF, JPEG or BMP whose data cannot hold the picture that its header claims. Of a
/// picture beyond the limit, `tooLarge`, when given, receives the size that the file claims. `endsEarly`,
/// when given, tells whether a picture that was read is only the part that the file holds.
QImage readWithinLimit(QImageReader& reader, QSize* tooLarge = nullptr, bool* endsEarly = nullptr);

/// Tells the user that a picture of this size is beyond the limit.
QString tooLargeText(QSize size);
