#pragma once

#include "document/DirtyHint.h"
#include "support/Geometry.h"

#include <algorithm>

// What the shapes and their outlines share.

inline QRectF grownBy(const QRectF& rect, double margin)
{
    return rect.adjusted(-margin, -margin, margin, margin);
}

inline QRectF squareAround(const QPointF& centre, double halfSide)
{
    return grownBy(QRectF(centre, QSizeF(0, 0)), halfSide);
}

/// Unlike QRectF::intersects, true for the flat bounds of a horizontal or vertical line too.
inline bool touch(const QRectF& a, const QRectF& b)
{
    return std::max(a.left(), b.left()) <= std::min(a.right(), b.right()) &&
           std::max(a.top(), b.top()) <= std::min(a.bottom(), b.bottom());
}

/// Unlike QRectF::united, keeps the bounds of a straight line or of a single point, which have no area but
/// are drawn all the same. Both must be normalized.
inline QRectF spanning(const QRectF& a, const QRectF& b)
{
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

/// Asks the canvas to repaint an area, and to keep its patch preview.
void announceDirty(const ImageRectF& rect, DirtyHint hint);

/// The same, unless the area is empty.
void announceDirtyArea(const ImageRectF& rect, DirtyHint hint);
