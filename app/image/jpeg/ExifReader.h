#pragma once

#include "image/jpeg/JpegImageInfo.h"

#include <QByteArrayView>

namespace jpegmeta {

/// Adds what an EXIF section says to `info`. `section` starts with its two length bytes.
/// Faulty entries and directories are reported on standard error and skipped.
void readExifBlock(QByteArrayView section, JpegImageInfo& info);

} // namespace jpegmeta
