#pragma once

#include <QCursor>
#include <QPointF>
#include <QRect>
#include <QSize>

class QColor;
class QPainter;
class WkZoomWidget;

/// The ring that stands in for the pointer under a brush, as it is at one moment.
class BrushOutline {
public:
    explicit BrushOutline(const WkZoomWidget& canvas);

    /// Everything that `paint` touches.
    QRect widgetArea() const;

    /// The ring at the brush's true size, a mark at its centre and, at high zoom, the pixels that a click
    /// would paint, which end with the picture. The painter is in widget coordinates.
    void paint(QPainter& painter, const QColor& colour) const;

    /// The centre mark as a cursor.
    static QCursor crosshairCursor(const QColor& colour);

private:
    void paintFootprint(QPainter& painter, const QColor& colour) const;
    void paintRing(QPainter& painter, const QColor& colour) const;
    bool isOverActivePatch() const;

    QPoint imageOrigin_;
    QSize imageSize_;     ///< On screen.
    QPoint screenCentre_; ///< From the image's corner.
    double scale_;        ///< Screen pixels to a working pixel.
    QPointF centre_;      ///< In working pixels, as is the diameter.
    int diameter_;
};
