#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <variant>

class QIODevice;

/// The bytes of a TGA's header, which the words that identify it and then its pixels follow.
inline constexpr qint64 tgaHeaderBytes = 18;
/// The bytes that a TGA of colours stored as they are needs in all, header, words and pixels, by its
/// header (`tgaHeaderBytes` of them).
qint64 tgaBytesNeeded(const QByteArray& header);

/// Whether the file from `start` holds, after its first `pixelsEnd` bytes, the offsets of the areas that
/// come before a TGA's signature and then ends within that signature: cut. Moves the device on.
bool endsWithinTgaSignature(QIODevice& device, qint64 start, qint64 pixelsEnd);

/// Whether the file of the toolkit's `format` at the device's position, "png", "tiff", "jpeg", "bmp", "gif",
/// "xbm", "webp", "pbm", "pgm", "ppm", "ico", "tga", "xpm", "mng", "icns" or "wbmp", ends before what its own
/// structure promises: a PNG or an MNG whose chunks run past the end or stop before the one that ends it, a
/// TIFF whose first directory, or the values, strips or tiles that it names, lie past the end, a BMP whose
/// headers, colours or pixels are cut, a JPEG that lacks some of its picture's data, a GIF that stops before
/// the codes of its first picture fill it, an XBM that lacks values of its rows, a WebP or an ICNS that is
/// shorter than its header says, a PBM, PGM or PPM that lacks some of its samples, as bytes or as numbers,
/// an icon whose first picture's data is cut, a TGA of colours stored as they are that lacks some of its
/// pixels, or is cut within its header once its depth is there, or within the signature at its end, an XPM
/// that lacks strings of its colours or rows, a WBMP that lacks some of its rows. A PNG or an MNG that stops
/// within its signature is cut where four bytes of it are there. A TGA is known by its end, so that the
/// toolkit takes one cut short for no picture ("") or for an icon or a WBMP, which are weighed as a TGA too;
/// and a file cut within its header or just after it is taken for no picture, which is weighed as the PNG,
/// MNG, GIF, WebP, icon or XBM whose header it begins as. The toolkit reads such a JPEG, GIF or XBM, and a
/// BMP whose run-length codes stop, in part, and makes up the rest. A JPEG that lacks only the marker that
/// ends it is whole, and so is a GIF that lacks only what follows its first picture's codes; arithmetic codes
/// may stop anywhere, so that a JPEG of them is known to lack data only where its scans do, or where its data
/// ends after a row of blocks that took some and before the last row. A PNG's chunks and a TIFF's directory
/// are read, but no pixels; a BMP's, a GIF's and a JPEG's compressed data are read once, and so is an XPM's
/// text and the numbers of a PBM, PGM or PPM, and a JPEG without its end marker is decoded too, at an eighth
/// of its size. A file that ends with the mark of its format's end was not cut, whatever its structure
/// promises: `fileEndOf` tells it as damaged. Leaves the device where it was.
bool endsBeforeItsPicture(QIODevice& device, const QByteArray& format);

/// How a file ends, against what its own structure promises.
enum class FileEnd {
    whole,    ///< as its structure promises, as far as `endsBeforeItsPicture` tells
    cut,      ///< before, as `endsBeforeItsPicture` tells
    damaged,  ///< before, though the file ends with the mark of its format's end: it was not cut
    mayBeCut, ///< where a cut may have left what is there whole in form, and nothing tells whether it did
};
/// As `endsBeforeItsPicture` weighs the file, and then, of one that ends before what its structure promises,
/// whether its last bytes are the mark that ends a file of its format, by which it was not cut but damaged:
/// a JPEG's end marker, a PNG's end chunk, and that of an icon's picture, an MNG's end chunk, a GIF's trailer
/// after the end of a chain of blocks, but for the two bytes that end a chain of the first picture's data
/// that runs to the end of the file, where the codes before them neither end the picture nor fill it, the
/// brace and semicolon that end an XBM's or an XPM's values, with white space after them, and the signature
/// at a TGA's end. A mark counts only as the end of the file's own picture: not that of a JPEG or a PNG that
/// begins within the part that runs past the end, such as a thumbnail, nor one within an XPM's string. A file
/// that `endsBeforeItsPicture` takes for whole may have been cut all the same: a JPEG of arithmetic codes
/// that end with the file, before any marker, where no row of blocks tells that data is missing, and a PGM or
/// PPM of numbers whose last sample runs to the end of the file, where more digits would still make a sample
/// that its header allows. Leaves the device where it was.
FileEnd fileEndOf(QIODevice& device, const QByteArray& format);

/// Whether the XPM at the device's position, of strings that the toolkit reads as a picture, lacks pixels
/// that the toolkit then makes up: a row shorter than the width, in characters of a pixel, or a pixel whose
/// characters are those of no colour that the file gives. The header is read as the toolkit reads it, as
/// four numbers at the start of the first string. Of a file that lacks strings, only those that are there
/// are weighed. Reads every string. Leaves the device where it was.
bool xpmLacksPixels(QIODevice& device);

/// Whether the file at the device's position begins with the whole header of a WBMP, of sides that can be
/// opened: by which alone a WBMP that a cut has taken rows from is known. Leaves the device where it was.
bool beginsAsWbmp(QIODevice& device);

/// Whether the TIFF at the device's position stores colours from a palette whose colour map, in its first
/// directory, lies past its end: the toolkit then shows every pixel in grey, or refuses the file. Reads the
/// header and that directory. Leaves the device where it was.
bool tiffPaletteLiesPastItsEnd(QIODevice& device);

/// Of the first directory of a TIFF, the fields that say how its samples are laid out, each its first value
/// or the value that a missing field stands for.
struct TiffSampleFields {
    quint64 bitsPerSample = 1;
    quint64 samplesPerPixel = 1;
    quint64 photometric = 0;
    quint64 planarConfiguration = 1;
    /// What the first sample after the colour is; 0, unspecified, where none is tagged.
    quint64 extraSample = 0;
    bool tiled = false;
};
/// Reads those fields of the TIFF at the device's position, for a file that the library will not open:
/// nothing where its header or its first directory cannot be read. Leaves the device where it was.
std::optional<TiffSampleFields> readTiffSampleFields(QIODevice& device);

/// The header of a PBM, PGM or PPM.
struct PnmHeader {
    char kind = 0; ///< the digit after the 'P': 1 to 3 for samples written out as numbers, 4 to 6 as bytes
    qint64 width = 0;
    qint64 height = 0;
    qint64 most = 1; ///< the largest sample, 1 for a bitmap

    bool storedAsBytes() const;
    /// The fewest bytes after the header that can hold the picture.
    qint64 leastDataBytes() const;
    /// "PBM", "PGM" or "PPM".
    QByteArray name() const;
};
enum class PnmHeaderFault { notPnm, cut, damaged };
/// Reads the header of the PBM, PGM or PPM at the device's position, and the whitespace after it; sides
/// beyond any picture that can be opened are damage. Moves the device on.
std::variant<PnmHeader, PnmHeaderFault> readPnmHeader(QIODevice& device);

/// Whether the PBM, PGM or PPM at the device's position gives, among the samples of its picture, one above
/// the largest that its header allows, which the toolkit wraps, or, of a bitmap written out as digits, a
/// digit other than 0 and 1, which it reads by its lowest bit. Numbers are taken as `fileEndOf` takes them.
/// Bytes can hold no such sample where the largest is 255 or 65535, and bits never do: they are not read.
/// Reads the samples a block at a time, no further than the picture needs. Leaves the device where it was.
bool pnmHasSampleAboveItsLargest(QIODevice& device);

/// The header of an XBM, as the toolkit's reader reads it.
struct XbmHeader {
    qint64 width = 0;
    qint64 height = 0;
    qint64 end = 0; ///< from the device's position, where the toolkit looks for the values from
};
/// The header of the XBM at the device's position, as the toolkit's reader reads it: it passes over lines
/// that do not begin with '#', takes the first that does for the width and the next for the height,
/// whatever their names, and then looks for the values, with or without a brace before them. Nothing where
/// the toolkit finds no header. Reads no further than the toolkit does, and no further than the first such
/// line or a line too long for it in a file of another kind. Leaves the device where it was.
std::optional<XbmHeader> readXbmHeader(QIODevice& device);

/// Whether the values of the XBM at the device's position, whose header is `header`, are of 16 bits, as X10
/// wrote them ("0x00ff"), where X11 writes bytes ("0xff"): the first "0x" after the header is followed by
/// four hex digits, and by no fifth. The toolkit reads two digits of each value and no more. Reads no
/// further than the first value, within the first block after the header. Leaves the device where it was.
bool hasX10Values(QIODevice& device, const XbmHeader& header);

/// The values that an XBM of `header` holds, a row after another: of 16 pixels each for X10's values, of 8
/// for X11's.
qint64 xbmValuesOf(const XbmHeader& header, bool x10);
