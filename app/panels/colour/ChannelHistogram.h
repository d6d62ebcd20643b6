#pragma once

#include "document/overlay/ColourSpace.h"

#include <map>

class QImage;
class QWidget;

/// How many pixels of an image have each value of one channel. Only red can be counted: any other channel
/// gives no counts.
class ChannelHistogram {
public:
    using Counts = std::map<unsigned short, unsigned int>;

    explicit ChannelHistogram(Nb::colour::channel counted = Nb::colour::red) : countedChannel_(counted) {}

    /// Counts the image, which is not owned and may be null.
    void setImage(const QImage* image);
    void rebuild();
    /// Holds only the values that occur.
    const Counts& counts() const { return counts_; }

    /// One black line a value; the most frequent reaches the top. Call from the widget's paint handler.
    void draw(QWidget* widget) const;

private:
    const QImage* sourceImage_ = nullptr;
    Counts counts_;
    Nb::colour::channel countedChannel_;
};
