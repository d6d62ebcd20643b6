#pragma once

#include "support/Geometry.h"

#include <QRect>

/// The coarsest working resolution.
inline constexpr int MaxDivisor = 8;

// Between image pixels and working pixels, by the divisor that the model has at the moment of the call.

QPointF toWorkingResolution(const ImagePointF& point);
ImagePointF fromWorkingResolution(const QPointF& point);
QRectF rectToWorkingResolution(const ImageRectF& rect);
ImageRectF rectFromWorkingResolution(const QRectF& rect);

/// Rounds x, y, width and height each to the nearest integer, halves upward.
QRect toImageRect(const QRectF& rect);

/// The divisor at which a new image of that many pixels is worked on: 1, 2, 4 or 8.
int divisorForPixelCount(unsigned pixelCount);

/// Whether the workspace can work at that divisor.
bool isValidDivisor(int divisor);

/// The size of the working copy of an image. A partly covered working pixel counts.
QSize workingSizeOf(const QSize& imageSize, int divisor);
