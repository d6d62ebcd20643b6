#pragma once

#include <QTransform>

class QIODevice;
class QImage;

/// What turns the picture in this file upright, by its EXIF orientation. The identity for all but JPEG files,
/// and for a path that names no regular file, which is not opened.
QTransform orientationMatrix(const QString& path);

/// The same for a JPEG file that is in memory, read from the device's position.
QTransform orientationMatrix(QIODevice& device);

/// Turns a picture that was read from the device, from its position, upright. Pixels are moved, not
/// resampled. There is no such turn by a file's name: the name may have come to mean another file since the
/// picture was read.
void applyOrientation(QIODevice& device, QImage& image);
