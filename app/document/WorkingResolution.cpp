#include "document/WorkingResolution.h"

#include "document/WkModel.h"

namespace {

constexpr unsigned PixelBudget = 4'000'000;

double divisor()
{
    return WkModel::theModel()->resolution();
}

/// Scales the corners, so that rectangles which touch still do.
QRectF scaled(const QRectF& rect, double factor)
{
    return {rect.topLeft() * factor, rect.bottomRight() * factor};
}

} // namespace

QPointF toWorkingResolution(const ImagePointF& point)
{
    return point * (1 / divisor());
}

ImagePointF fromWorkingResolution(const QPointF& point)
{
    return point * divisor();
}

QRectF rectToWorkingResolution(const ImageRectF& rect)
{
    return scaled(rect, 1 / divisor());
}

ImageRectF rectFromWorkingResolution(const QRectF& rect)
{
    return scaled(rect, divisor());
}

QRect toImageRect(const QRectF& rect)
{
    return {roundHalfUp(rect.x()), roundHalfUp(rect.y()), roundHalfUp(rect.width()),
            roundHalfUp(rect.height())};
}

int divisorForPixelCount(unsigned pixelCount)
{
    // By the divisor and not by its square: the larger the picture, the smaller its working copy.
    int chosen = 1;
    while (chosen < MaxDivisor && pixelCount / chosen > PixelBudget)
        chosen *= 2;
    return chosen;
}

bool isValidDivisor(int divisor)
{
    return divisor == 1 || divisor == 2 || divisor == 4 || divisor == MaxDivisor;
}

QSize workingSizeOf(const QSize& imageSize, int divisor)
{
    return {(imageSize.width() + divisor - 1) / divisor, (imageSize.height() + divisor - 1) / divisor};
}
