/*
 * Paints the canvas as an outlined rectangle, scaled to fit and centred, with any backdrop
 * stretched over its colour.
 */
#include "files/canvas/PreviewWidget.h"

#include "support/Geometry.h"

#include <QPainter>

#include <algorithm>

void PreviewWidget::paintEvent(QPaintEvent*)
{
    constexpr int outlineRoom = 2;
    // The smaller scale lets both sides fit: in a widget of 120 x 120, a canvas of 1000 x 500 is
    // shown as 118 x 59 at (1, 30).
    const double scale = std::min(double(height() - outlineRoom) / canvasSize.height(),
                                  double(width() - outlineRoom) / canvasSize.width());
    const QSize shown(roundHalfUp(canvasSize.width() * scale), roundHalfUp(canvasSize.height() * scale));
    const QPoint corner((width() - shown.width()) / 2, (height() - shown.height()) / 2);

    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(colour);
    painter.drawRect(QRect(corner, shown));
    if (!backdrop.isNull()) {
        // Inset by one pixel to leave the outline visible.
        painter.drawPixmap(corner + QPoint(1, 1), backdrop.scaled(shown - QSize(1, 1), Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation));
    }
}
