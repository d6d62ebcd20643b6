/*
 * Goes through the whole list once per layer, so drawers that share a layer paint in list order,
 * later ones on top.
 */
#include "image/effects/EffectsWidget.h"

#include "image/effects/Effects.h"

void EffectsWidget::paintEvent(QPaintEvent* event)
{
    const QList<IDrawer*> drawers = effects_->drawers();
    for (int layer = 0; layer < IDrawer::LayerCount; ++layer) {
        for (IDrawer* drawer : drawers) {
            if (drawer->layer() == layer)
                drawer->draw(this, event);
        }
    }
}
