/*
 * Counts the red values of an image and draws them as vertical lines. The image is read only while
 * counting, so rebuild() must be called after its pixels change, and drawing uses the stored
 * counts.
 */
#include "panels/colour/ChannelHistogram.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>

void ChannelHistogram::setImage(const QImage* image)
{
    sourceImage_ = image;
    rebuild();
}

void ChannelHistogram::rebuild()
{
    counts_.clear();
    if (!sourceImage_ || countedChannel_ != Nb::colour::red)
        return;
    for (int y = 0; y < sourceImage_->height(); ++y) {
        for (int x = 0; x < sourceImage_->width(); ++x)
            ++counts_[qRed(sourceImage_->pixel(x, y))];
    }
}

void ChannelHistogram::draw(QWidget* widget) const
{
    if (counts_.empty())
        return;
    // The map is not empty here, so there is a maximum, and it is at least 1.
    const double largest = std::ranges::max_element(counts_, {}, &Counts::value_type::second)->second;
    const double step = double(widget->width()) / Nb::colour::channelValueCount;
    const double height = widget->height();

    QPainter painter(widget);
    painter.setPen(QPen(Qt::black, step, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // With a largest count of 200, a count of 50 fills the lowest quarter of the height.
    for (const auto& [value, count] : counts_)
        painter.drawLine(QLineF(value * step, height, value * step, (1 - count / largest) * height));
}
