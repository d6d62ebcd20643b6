#pragma once

class ImageWidget;
class QPaintEvent;

/// Paints one thing into an `ImageWidget`.
class IDrawer {
public:
    /// Layers are painted from 0 up. A drawer outside them is never asked.
    static constexpr int LayerCount = 5;
    static constexpr int ImageLayer = 2;

    explicit IDrawer(int layer) : layer_(layer) {}
    virtual ~IDrawer() = default;

    int layer() const { return layer_; }
    virtual void draw(ImageWidget* widget, QPaintEvent* event) = 0;

private:
    int layer_;
};
