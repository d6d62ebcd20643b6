/*
 * Works out the scene's transform at each resize, and uses its inverse to turn mouse presses into
 * scene points.
 */
#include "image/effects/ImageWidget.h"

#include <QDebug>
#include <QMouseEvent>

#include <algorithm>

ImageWidget::ImageWidget(const QRectF& sceneRect) : sceneRect_(sceneRect)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setCursor(Qt::CrossCursor);
}

void ImageWidget::resizeEvent(QResizeEvent*)
{
    matrix_.reset();
    if (sceneRect_.isEmpty())
        return;
    const double scale = std::min(width() / sceneRect_.width(), height() / sceneRect_.height());
    // A point goes through these steps in reverse: the scene's centre moves to the origin, is
    // scaled, then lands in the widget's middle. A 100 by 50 scene in a 300 by 300 widget is
    // scaled by 3.
    matrix_.translate(width() / 2.0, height() / 2.0);
    matrix_.scale(scale, scale);
    matrix_.translate(-sceneRect_.center().x(), -sceneRect_.center().y());
    qDebug() << "scale:" << scale;
}

void ImageWidget::mousePressEvent(QMouseEvent* event)
{
    scenePressEvent(event, matrix_.inverted().map(event->position()));
}

void ImageWidget::scenePressEvent(QMouseEvent* event, const QPointF&)
{
    event->ignore();
}
