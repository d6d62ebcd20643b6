#pragma once

#include <QByteArrayList>

/// Small sound files for the fuzzers to start from.
namespace fuzz {

QByteArrayList exifSeeds();
QByteArrayList pngSeeds();
QByteArrayList tiffSeeds();
QByteArrayList bmpSeeds();
/// JPEG files whole and cut short, plain and progressive.
QByteArrayList cutJpegSeeds();
QByteArrayList projectSeeds();

} // namespace fuzz
