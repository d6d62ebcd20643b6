#pragma once

#include "image/ImageBounds.h"

#include <QImage>
#include <QString>

#include <optional>

class QIODevice;
class QImageReader;

/// Refuses, with an `ImageError`, a file of the toolkit's `format` at the device's position, "png", "tiff",
/// "jpeg", "bmp", "tga" (which is taken from the device's start), "pbm", "pgm", "ppm", "xbm", "gif" or
/// "mng", whose data cannot hold the picture that its header claims, a GIF whose screen has no width or no
/// height, which the toolkit would make as long as its first picture reaches, and a TIFF whose samples are
/// signed, which the toolkit would show as unsigned. A header that we cannot read is left to the toolkit, and
/// so is a device that cannot seek. Leaves the device where it was.
void requireStoredData(QIODevice& device, const QByteArray& format);

/// What the toolkit's reader of one format takes at most, where that is short of our own limit: on each
/// side, or in all.
struct ReaderBound {
    QByteArray name;       ///< of the format, for the user
    qint64 mostSide = 0;   ///< none where 0
    qint64 mostPixels = 0; ///< none where 0
};

/// What the reading of a picture found wrong with its file.
struct ReadingFaults {
    /// Of a picture beyond the limit, the size that the file claims; otherwise not valid.
    QSize tooLarge;
    /// Of a picture beyond the limit, the bound of the reader of its format where that is the limit that it
    /// passed; none where it passed our own.
    std::optional<ReaderBound> bound;
    /// Of a picture that was read, whether it is only the part that the file holds; of one that was not,
    /// whether the file ends before what its structure promises.
    bool endsEarly = false;
    /// Where the file's structure promises more than it holds, as `endsEarly` weighs it, whether the file
    /// ends with the mark of its format's end all the same: damaged, not cut; and of an XPM that was read,
    /// whether its rows lack pixels that the toolkit made up, as `xpmLacksPixels` weighs them, and of a PBM,
    /// PGM or PPM that was read, whether it gives a sample that the toolkit wrapped, as
    /// `pnmHasSampleAboveItsLargest` weighs them. Never with `endsEarly`.
    bool damaged = false;
    /// Of a picture that was read, whether the file may have been cut where nothing tells whether it was,
    /// as `FileEnd::mayBeCut`. Never with `endsEarly` or `damaged`.
    bool mayEndEarly = false;
    /// Why the picture was refused, in the words of the checks, where they found it; for the log and as a
    /// hint in a message.
    QString reason;
    /// Of a picture that was refused, what the file is, where its bytes show a kind or a layout that the
    /// readers here do not decode, in words for the user; see `unreadKind`.
    QString kind;
};

/// Reads one picture as it is stored, without turning it. Null when it is unreadable or beyond the limit, or
/// when the file's data cannot hold the picture that its header claims, as `requireStoredData` weighs it.
/// The limit is our own, and for some formats the bound of the toolkit's reader, which tells a picture
/// beyond it as one that it could not read. `faults`, when given, receives what was found wrong with the
/// file. Throws `std::bad_alloc` where there is no room for the pixels that the file holds, which the toolkit
/// would tell as a picture that it could not read.
QImage readWithinLimit(QImageReader& reader, ReadingFaults* faults = nullptr);

/// The name of the format that the toolkit knows the file at the device's position by, from its contents
/// alone, as `QImageReader::imageFormat` gives it; but an XBM whose data cannot hold its picture is known by
/// its header, since the toolkit knows one only by decoding the whole picture that it claims, and so is one
/// whose sides are beyond the bound of the toolkit's reader, which knows it by no format. Leaves the device
/// where it was.
QByteArray formatByContents(QIODevice& device);

/// The format for a reader of the file at the device's position, which the caller names, or leaves empty for
/// the toolkit to choose as it does: by the name of the file where the contents agree, and by the contents
/// otherwise. Of such a file, an XBM whose data cannot hold its picture is named here, since the toolkit
/// knows one only by decoding the whole picture that it claims, and so is one beyond the bound of the
/// toolkit's reader. Leaves the device where it was.
QByteArray formatToRead(QIODevice& device, const QByteArray& named = {});

/// The toolkit's name of the format that `reader` has chosen, whichever of its names it was asked for by:
/// by the name of its file where the contents agree, and by the contents otherwise.
QByteArray toolkitFormat(QImageReader& reader);

/// Tells the user that a picture of this size is beyond the limit: our own, or the `bound` of the reader of
/// its format.
QString tooLargeText(QSize size, const std::optional<ReaderBound>& bound = std::nullopt);

/// Tells the user why a picture was not read, as far as `faults` know: that it is too large, or that it is
/// unreadable or damaged, with what the file is, the checks' reason and whether the file ends early.
QString refusalText(const ReadingFaults& faults);

/// `faults` with the reason that our own readers gave for the file, where they gave one, before the checks'
/// own: they read only what is theirs.
ReadingFaults withReadersReason(ReadingFaults faults, const QString& readersReason);
