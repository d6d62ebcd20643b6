/*
 * Blurs a picture by an amount taken from the scaling ratio, then resizes it; the other overloads
 * end up in the first one.
 */
#include "image/effects/SmoothScaling.h"

#include "image/PictureFile.h"
#include "image/processors/GaussianBlur.h"

#include <algorithm>
#include <stdexcept>

QPixmap smoothScaledPixmap(const QImage& image, int width, int height)
{
    // A null image has sides of 0, which the ratios below would divide by.
    if (width <= 0 || height <= 0 || image.isNull())
        throw std::invalid_argument("Scaling needs a picture and a size");
    QImage blurred;
    // The larger ratio is below 1 only when both sides shrink: 400 by 200 to 100 by 100 gives
    // max(0.5, 0.25) = 0.5.
    gaussianBlur(image, blurred, std::max(double(height) / image.height(), double(width) / image.width()));
    return QPixmap::fromImage(blurred.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QPixmap smoothScaledPixmap(const QString& path, int width, int height)
{
    return smoothScaledPixmap(readPictureFile(path), width, height);
}

QIcon smoothScaledIcon(const QImage& image, int width, int height)
{
    return smoothScaledPixmap(image, width, height);
}

QIcon smoothScaledIcon(const QString& path, int width, int height)
{
    return smoothScaledPixmap(path, width, height);
}
