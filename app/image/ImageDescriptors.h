#pragma once

#include <QImage>
#include <pellux.h>

// Between the toolkit's images and the engine's records. Nothing is copied: the pixels must outlive the
// result. `Format_Indexed8` is the one-byte pixel type, `Format_RGB32` and `Format_ARGB32` are 8-bit colour.
// An image of any other format is described as empty.

/// A mask placed at the image's `offset()`, for the engine to read.
PxSelection rawImageView(const QImage& image);

/// For the engine to read.
PxImage pxImageView(const QImage& image);

/// For the engine to write. A shared image is detached first.
PxImage pxImageViewWritable(QImage& image);

/// Size and type, without pixels.
PxImage pxImageShape(const QImage& image);

/// An image over the described pixels; null for the 16-bit types.
QImage qImageFromPxImage(const PxImage& image);

/// The pixels of `area` of a one-bit image, a byte each, with its colours: what
/// `bits.copy(area).convertToFormat(QImage::Format_Indexed8)` gives, but a large area is unpacked in bands
/// of rows side by side. Null for a null image or area, or where there is no room.
QImage unpackedMask(const QImage& bits, QRect area);

/// The one function that copies. The caller frees `data` with `delete[]`, as `uchar*`.
PxImage clonePxImage(const PxImage& image);
