#pragma once

#include "document/DirtyHint.h"
#include "support/Geometry.h"

// What the shapes share among themselves.

inline QRectF grownBy(const QRectF& rect, double margin)
{
    return rect.adjusted(-margin, -margin, margin, margin);
}

inline QRectF squareAround(const QPointF& centre, double halfSide)
{
    return grownBy(QRectF(centre, QSizeF(0, 0)), halfSide);
}

/// Asks the canvas to repaint an area, and to keep its patch preview.
void announceDirty(const ImageRectF& rect, DirtyHint hint);

/// The same, unless the area is empty.
void announceDirtyArea(const ImageRectF& rect, DirtyHint hint);
