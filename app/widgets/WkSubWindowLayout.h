#pragma once

#include <QVBoxLayout>

/// A panel's own layout, whose preferred width never falls below a remembered one.
class WkSubWindowLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    void setPreferredWidth(int width)
    {
        preferredWidth_ = width;
        invalidate();
    }

    QSize sizeHint() const override { return QVBoxLayout::sizeHint().expandedTo({preferredWidth_, -1}); }

private:
    int preferredWidth_ = -1;
};
