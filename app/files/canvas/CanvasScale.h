#pragma once

#include <QSize>

/// Turns the positions of the megapixel slider into canvas sizes of one shape. The scale is quadratic, from
/// a thousand pixels to eight million.
class CanvasScale {
public:
    static constexpr int SliderMaximum = 100;

    /// Four by three.
    CanvasScale() = default;
    /// The shape of a size whose sides are at least 1.
    explicit CanvasScale(QSize size);

    /// Width divided by height.
    double aspect() const { return aspect_; }

    /// May be beyond the slider's end.
    static int sliderFromPixels(qint64 pixels);
    /// Rounds up to a count that a simple shape fills exactly, with sides that are multiples of ten.
    qint64 snapPixels(qint64 pixels) const;
    QSize sizeFromSlider(int position) const;

private:
    double aspect_ = 4.0 / 3;
    qint64 ratioProduct_ = 4 * 3;
};
