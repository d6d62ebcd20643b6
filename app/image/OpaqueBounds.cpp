/*
 * Trims transparent pixels from both ends of each row and unites what is left; a fully transparent
 * row adds nothing, so bounds may stay null.
 */
#include "image/OpaqueBounds.h"

#include <QImage>

QRect opaqueBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        int end = image.width();
        while (first < end && qAlpha(row[first]) == 0)
            ++first;
        while (first < end && qAlpha(row[end - 1]) == 0)
            --end;
        if (first < end)
            bounds |= QRect(first, y, end - first, 1);
    }
    return bounds;
}
