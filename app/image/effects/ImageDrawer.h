#pragma once

#include "image/effects/IDrawer.h"

class QImage;

/// Draws an image into the scene at the image's own offset.
class ImageDrawer : public IDrawer {
public:
    /// The image must outlive the drawer.
    ImageDrawer(const QImage* image, int layer) : IDrawer(layer), image_(image) {}

    void draw(ImageWidget* widget, QPaintEvent* event) override;

private:
    const QImage* image_;
};
