#pragma once

#include "document/overlay/ColourSpace.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class ColourDisplay;

/// The caption along one axis of the colour display: the name of its channel.
class AxisWidget : public QWidget {
    Q_OBJECT

public:
    explicit AxisWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    /// A vertical caption reads upwards.
    void setOrientation(Qt::Orientation orientation);
    void setChannel(Nb::colour::channel channel);
    /// The names that the size hint must have room for, so that changing the channel moves nothing.
    void setChannelNames(const QStringList& names);
    /// While `display` shows the histogram, a vertical caption says "Frequency".
    void setDisplay(const ColourDisplay* display);

    /// Empty for a value that is no channel.
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString channelName() const;
    /// Swaps width and height for a vertical bar.
    QSize turned(QSize size) const;

    Qt::Orientation orientation_ = Qt::Horizontal;
    Nb::colour::channel channel_ = Nb::colour::hue;
    QStringList channelNames_;
    QPointer<const ColourDisplay> display_;
};
