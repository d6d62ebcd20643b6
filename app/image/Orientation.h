#pragma once

#include <QTransform>

class QIODevice;
class QImage;
class QPixmap;

/// What turns the picture in this file upright, by its EXIF orientation. The identity for all but JPEG files.
QTransform orientationMatrix(const QString& path);

/// The same for a JPEG file that is in memory, read from the device's position.
QTransform orientationMatrix(QIODevice& device);

/// Turn a picture that was read from `path`, or from the device's position, upright. Pixels are moved, not
/// resampled.
void applyOrientation(const QString& path, QImage& image);
void applyOrientation(QIODevice& device, QImage& image);
void applyOrientation(const QString& path, QPixmap& pixmap);
