/*
 * Tints each painted area while its action is checked, in a shade that shifts between paints.
 */
#include "view/RepaintWash.h"

#include <QAction>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int washAlpha = 70;

} // namespace

RepaintWash::RepaintWash(QWidget* widget) : action_(new QAction("wash", widget))
{
    action_->setCheckable(true);
    action_->setShortcut(QKeySequence("Shift+F6"));
    widget->addAction(action_);
}

void RepaintWash::paint(QPainter& painter, const QRect& area)
{
    if (!action_->isChecked())
        return;
    const int next = level_ + step_;
    // From 255 the first step overshoots to 270, so the level stays at 255 and the direction
    // turns: 240, 225, down to 0.
    level_ = std::clamp(next, 0, 255);
    if (level_ != next)
        step_ = -step_;
    painter.fillRect(area, QColor(level_, level_, 0, washAlpha));
}
