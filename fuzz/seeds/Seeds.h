#pragma once

#include <QByteArrayList>

/// Small sound files for the fuzzers to start from.
namespace fuzz {

QByteArrayList exifSeeds();
QByteArrayList pngSeeds();
QByteArrayList tiffSeeds();
QByteArrayList bmpSeeds();
QByteArrayList gifSeeds();
QByteArrayList xbmSeeds();
/// WebP files whole, lossy and lossless, with alpha and without, and cut in their data and their header.
QByteArrayList webpSeeds();
/// PBM, PGM and PPM files whole, with samples of one byte and of two, as bytes and as numbers, and cut in
/// their rows and their header.
QByteArrayList pnmSeeds();
/// Icons whole, of a bitmap and of a PNG, and cut in their data and their directory; and ICNS files whole and
/// cut in their data and their header, with elements of no icon before the first, a mask that fits no icon of
/// its own, small icons whole and short, and icons of a PNG and of eight bits.
QByteArrayList icoSeeds();
/// WBMP files whole, with sides of one byte and of several, and cut in their rows and their header.
QByteArrayList wbmpSeeds();
/// TGA files whole, with the signature at their end and without, with words that identify them, and cut in
/// their pixels, their header and their signature.
QByteArrayList tgaSeeds();
/// XPM files whole, without the end of their array, and cut in their rows and their first string; and rows
/// short of their pixels, cut within a pixel, of characters of no colour given, and longer than the width.
QByteArrayList xpmSeeds();
/// JPEG files whole, cut short and without their end marker, plain and progressive.
QByteArrayList cutJpegSeeds();
/// MNG files of one picture, whole and cut, one of two pictures, and one whose picture claims far more than
/// its data holds.
QByteArrayList mngSeeds();
/// Files of each kind that has a mark of its end, with a part that points past it or values missing, that
/// end with that mark, and the same cut in it.
QByteArrayList damagedSeeds();
/// Files of each kind cut within their header or just after it, which the toolkit takes for no picture, and a
/// TGA cut within the signature at its end.
QByteArrayList cutHeaderSeeds();
/// Files of kinds and layouts that no reader here decodes, which are named by their bytes, whole and cut in
/// half, and the layouts beside them that are read.
QByteArrayList unreadSeeds();
/// Files whose pictures lie within our limit and beyond what the toolkit's reader of their format takes: a
/// GIF's screen, a PNG, a JPEG, a PBM, an XBM and an XPM, and one of each but the GIF just within.
QByteArrayList readerBoundSeeds();
QByteArrayList projectSeeds();

} // namespace fuzz
