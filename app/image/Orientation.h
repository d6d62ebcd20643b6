#pragma once

#include <QTransform>

class QImage;
class QPixmap;

/// What turns the picture in this file upright, by its EXIF orientation. The identity for all but JPEG files.
QTransform orientationMatrix(const QString& path);

/// Turn a picture that was read from `path` upright. Pixels are moved, not resampled.
void applyOrientation(const QString& path, QImage& image);
void applyOrientation(const QString& path, QPixmap& pixmap);
