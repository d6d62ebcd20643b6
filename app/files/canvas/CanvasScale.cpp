#include "files/canvas/CanvasScale.h"

#include "support/Geometry.h"

#include <cmath>

namespace {

constexpr int FewestPixels = 1000;
constexpr double PixelsPerSquaredStep = 799.9000000000001; // Rounded up, so that the end is reached.
constexpr double SquaredStepsPerPixel = 1 / 799.9;

/// A shape whose terms multiply to this or more is not worth keeping exactly.
constexpr int AwkwardRatioProduct = 160;
constexpr int FallbackRatioProduct = 25;

/// Each common factor is divided out once only, so the terms are not always the lowest.
qint64 reducedRatioProduct(int width, int height)
{
    for (int factor = 2; width > factor && height > factor; ++factor) {
        if (width % factor == 0 && height % factor == 0) {
            width /= factor;
            height /= factor;
        }
    }
    return qint64(width) * height;
}

qint64 pixelsFromSlider(int position)
{
    return qint64(position * position * PixelsPerSquaredStep + FewestPixels);
}

} // namespace

CanvasScale::CanvasScale(QSize size)
    : aspect_(double(size.width()) / size.height()),
      ratioProduct_(reducedRatioProduct(size.width(), size.height()))
{}

int CanvasScale::sliderFromPixels(qint64 pixels)
{
    return pixels > FewestPixels ? int(std::sqrt(double(pixels - FewestPixels) * SquaredStepsPerPixel)) : 0;
}

qint64 CanvasScale::snapPixels(qint64 pixels) const
{
    const qint64 step =
        10 * 10 * (ratioProduct_ < AwkwardRatioProduct ? ratioProduct_ : FallbackRatioProduct);
    const auto multiple = qint64(std::ceil(std::sqrt(float(pixels) / float(step))));
    return multiple * step * multiple;
}

QSize CanvasScale::sizeFromSlider(int position) const
{
    const auto pixels = double(snapPixels(pixelsFromSlider(position)));
    return {roundHalfUp(std::sqrt(pixels * aspect_)), roundHalfUp(std::sqrt(pixels / aspect_))};
}
