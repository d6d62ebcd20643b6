#pragma once

#include <QByteArrayList>

/// Small sound files for the fuzzers to start from.
namespace fuzz {

QByteArrayList exifSeeds();
QByteArrayList pngSeeds();
QByteArrayList tiffSeeds();
QByteArrayList bmpSeeds();
QByteArrayList projectSeeds();

} // namespace fuzz
