#pragma once

#include <QRect>

class QImage;

/// The smallest rectangle around the pixels of a 32-bit image that aren't fully transparent; null with none.
QRect opaqueBounds(const QImage& image);
