#pragma once

#include "image/jpeg/ExifBlock.h"
#include "image/jpeg/JpegImageInfo.h"

// The directories of an EXIF block that have tags of their own, and lead nowhere further.
namespace jpegmeta {

void walkGpsDirectory(const ExifBlock& block, qint64 directory, JpegImageInfo& info);

/// Only Canon's notes are understood; `info` must already name the make.
void walkMakerNote(const ExifBlock& block, qint64 note, JpegImageInfo& info);

} // namespace jpegmeta
