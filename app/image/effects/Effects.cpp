/*
 * Trims each new input to its visible part and records where that part lay, so that drawers and
 * widget both work in the coordinates of the untrimmed picture.
 */
#include "image/effects/Effects.h"

#include "image/OpaqueBounds.h"

#include <QDebug>

namespace {

QImage trimmed(const QImage& image)
{
    const QRect bounds = opaqueBounds(image.convertToFormat(QImage::Format_ARGB32));
    QImage result = bounds.isNull() ? QImage() : image.copy(bounds);
    qDebug() << "res before setOffset" << result.rect() << result.offset();
    result.setOffset(bounds.topLeft());
    qDebug() << "res after setOffset" << result.rect() << result.offset();
    return result;
}

} // namespace

Effects::Effects(int margin) : widget_(new EffectsWidget(this, {})), margin_(margin) {}

Effects::~Effects()
{
    delete widget_;
}

QList<IDrawer*> Effects::drawers() const
{
    QList<IDrawer*> all = identity_.drawers();
    for (const QList<ImageFilter*>& group : filterGroups_) {
        for (const ImageFilter* filter : group)
            all += filter->drawers();
    }
    return all;
}

void Effects::setInputImage(const QImage& image)
{
    input_.setImage(trimmed(image));
    // The pointer is null once a parent has deleted the widget.
    if (!widget_)
        return;
    const QRectF content(input_.image().offset(), input_.image().size());
    // With a margin of 10, content of 100 by 50 at (30, 40) gives a scene of 120 by 70 from (20,
    // 30).
    widget_->setSceneRect(content.adjusted(-margin_, -margin_, margin_, margin_));
    widget_->update();
}
