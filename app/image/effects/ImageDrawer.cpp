/*
 * Leaves scaling and centring to the widget's transform, so the target rectangle is in scene
 * units, not widget pixels.
 */
#include "image/effects/ImageDrawer.h"

#include "image/effects/ImageWidget.h"

#include <QPainter>

void ImageDrawer::draw(ImageWidget* widget, QPaintEvent*)
{
    QPainter painter(widget);
    painter.setWorldTransform(widget->matrix());
    painter.drawImage(QRect(image_->offset(), image_->size()), *image_, image_->rect());
}
