#pragma once

#include "image/effects/ImageWidget.h"

class Effects;

/// Paints the drawers of an `Effects`, layer by layer.
class EffectsWidget : public ImageWidget {
public:
    EffectsWidget(Effects* effects, const QRectF& sceneRect) : ImageWidget(sceneRect), effects_(effects) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Effects* effects_;
};
