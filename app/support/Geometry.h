#pragma once

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>

/// A point in source-image pixels, x (column) first. Its == is fuzzy: see `isSamePoint`.
using ImagePointF = QPointF;

/// A rectangle in source-image pixels: x, y, width, height.
using ImageRectF = QRectF;

/// The visible part of the image, in source-image pixels. All zero when the whole canvas shows.
using GRectF = QRectF;

/// Rounds down to an int. Saturates far enough inside int's range that two results can be
/// added or subtracted; NaN gives 0.
inline int floorToInt(double value)
{
    constexpr double limit = 1 << 29;
    return std::isnan(value) ? 0 : static_cast<int>(std::floor(std::clamp(value, -limit, limit)));
}

inline int ceilToInt(double value)
{
    return -floorToInt(-value);
}

/// Halves go up on both sides of zero, unlike qRound's, so a shape keeps its size wherever it lies.
inline int roundHalfUp(double value)
{
    return floorToInt(value + 0.5);
}

inline QPoint roundHalfUp(QPointF point)
{
    return {roundHalfUp(point.x()), roundHalfUp(point.y())};
}

/// The pixel that `point` lies in.
inline QPoint pixelAt(QPointF point)
{
    return {floorToInt(point.x()), floorToInt(point.y())};
}

/// The whole pixels that `rect` touches: left and top go down, right and bottom up.
inline QRect coveringPixels(const QRectF& rect)
{
    const QPoint first = pixelAt(rect.topLeft());
    return {first, QSize(ceilToInt(rect.right()) - first.x(), ceilToInt(rect.bottom()) - first.y())};
}

inline bool isSamePoint(QPointF a, QPointF b)
{
    return a.x() == b.x() && a.y() == b.y();
}
