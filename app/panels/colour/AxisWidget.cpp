/*
 * Paints a channel's name as a caption, turned to read upwards on a vertical axis. Measurements
 * are made as for a horizontal caption, and turned() converts them between the two directions. The
 * text is put together at each paint from the channel, the orientation and the display's mode, so
 * the setters only store a value and ask for a repaint, and for a new layout where the size hint
 * depends on it.
 */
#include "panels/colour/AxisWidget.h"

#include "panels/colour/ColourDisplay.h"

#include <QPainter>

namespace {

constexpr QSize captionPadding(10, 0);

} // namespace

void AxisWidget::setOrientation(Qt::Orientation orientation)
{
    orientation_ = orientation;
    updateGeometry();
    update();
}

void AxisWidget::setChannel(Nb::colour::channel channel)
{
    channel_ = channel;
    update();
}

void AxisWidget::setChannelNames(const QStringList& names)
{
    channelNames_ = names;
    updateGeometry();
    update();
}

void AxisWidget::setDisplay(const ColourDisplay* display)
{
    // Its mode is read while painting, so a later change of mode shows at the next repaint.
    display_ = display;
    update();
}

QString AxisWidget::channelName() const
{
    switch (channel_) {
    case Nb::colour::hue:
        return tr("Hue");
    case Nb::colour::lightness:
        return tr("Lightness");
    case Nb::colour::saturation:
        return tr("Saturation");
    case Nb::colour::red:
        return tr("Red");
    case Nb::colour::green:
        return tr("Green");
    case Nb::colour::blue:
        return tr("Blue");
    case Nb::colour::nonRgb:
        return tr("Non RGB");
    }
    return {};
}

QString AxisWidget::label() const
{
    const QString name = channelName();
    const bool showsFrequency =
        orientation_ == Qt::Vertical && display_ && display_->mode() == ColourMap::Mode::Histogram;
    // Without a channel name the caption stays empty rather than reading "Frequency ()".
    return showsFrequency && !name.isEmpty() ? tr("Frequency (") + name + ')' : name;
}

QSize AxisWidget::turned(QSize size) const
{
    return orientation_ == Qt::Vertical ? size.transposed() : size;
}

QSize AxisWidget::sizeHint() const
{
    QSize longest(1, 1);
    for (const QString& name : channelNames_)
        longest = longest.expandedTo(fontMetrics().boundingRect(name).size());
    // The padding is added before turning, so its 10 pixels lie along the text in either
    // orientation.
    return turned(longest + captionPadding);
}

void AxisWidget::paintEvent(QPaintEvent*)
{
    const QString text = label();
    const QSize bar = turned(size());
    const QSize extent = fontMetrics().boundingRect(text).size();
    const int along = (bar.width() - extent.width()) / 2;
    const int baseline = (bar.height() - extent.height()) / 2 + fontMetrics().ascent();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (orientation_ == Qt::Vertical) {
        // The text starts at its lower end and runs up: in a bar 200 long, a text of 60 starts at
        // 130 and ends at 70. The translation must precede the rotation, or it would be made along
        // the turned axes.
        painter.translate(baseline, along + extent.width());
        painter.rotate(-90);
    } else {
        painter.translate(along, baseline);
    }
    painter.drawText(0, 0, text);
}
