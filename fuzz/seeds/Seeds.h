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
/// JPEG files whole, cut short and without their end marker, plain and progressive.
QByteArrayList cutJpegSeeds();
QByteArrayList projectSeeds();

} // namespace fuzz
