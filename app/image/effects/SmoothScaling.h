#pragma once

#include <QIcon>
#include <QPixmap>

// Each scales a picture, or a picture file, to exactly the given size, and blurs it first when both sides
// shrink. They throw `std::invalid_argument` for a side below 1, a null image or an unreadable file. A file
// is read as `readPictureFile` reads it.

QPixmap smoothScaledPixmap(const QImage& image, int width, int height);
QPixmap smoothScaledPixmap(const QString& path, int width, int height);
QIcon smoothScaledIcon(const QImage& image, int width, int height);
QIcon smoothScaledIcon(const QString& path, int width, int height);
