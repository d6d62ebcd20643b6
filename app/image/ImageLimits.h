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

/// Whether the file of the toolkit's `format` at the device's position, "png", "tiff", "jpeg" or "bmp",
/// ends before what its own structure promises: a PNG whose chunks run past the end or stop before the one
/// that ends it, a TIFF whose first directory, or the values, strips or tiles that it names, lie past the
/// end, a BMP whose headers, colours or pixels are cut, a JPEG whose markers run out before the end of its
/// picture. The toolkit reads only such a JPEG, in part, and makes up the rest. A PNG's chunks and a TIFF's
/// directory are read, but no pixels; a BMP's and a JPEG's compressed data are read once. Leaves the device
/// where it was.
bool endsBeforeItsPicture(QIODevice& device, const QByteArray& format);

/// What the reading of a picture found wrong with its file.
struct ReadingFaults {
    /// Of a picture beyond the limit, the size that the file claims; otherwise not valid.
    QSize tooLarge;
    /// Of a picture that was read, whether it is only the part that the file holds; of one that was not,
    /// whether the file ends before what its structure promises.
    bool endsEarly = false;
    /// Why the picture was refused, in the words of the checks, where they found it; for the log and as a
    /// hint in a message.
    QString reason;
};

/// Reads one picture as it is stored, without turning it. Null when it is unreadable or beyond the limit, or
/// when the file is a PNG, TIFF, JPEG or BMP whose data cannot hold the picture that its header claims.
/// `faults`, when given, receives what was found wrong with the file.
QImage readWithinLimit(QImageReader& reader, ReadingFaults* faults = nullptr);

/// Tells the user that a picture of this size is beyond the limit.
QString tooLargeText(QSize size);

/// Tells the user why a picture was not read, as far as `faults` know: that it is too large, or that it is
/// unreadable or damaged, with the checks' reason and whether the file ends early.
QString refusalText(const ReadingFaults& faults);
