/*
 * Shows a frozen picture of the screen in a full-screen window and cuts the dragged rectangle out
 * of it. `begin` waits, then the timer hands the grabbed screen to `selectFrom`; the mouse
 * handlers keep the anchor and the selection. Release, closing and a null grab all end in
 * `finish`, which reports and clears the state for the next grab.
 */
#include "files/ScreenGrab.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int pauseMilliseconds = 2000;
constexpr QColor shade(0, 0, 0, 110);

} // namespace

ScreenGrab::ScreenGrab()
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setCursor(Qt::CrossCursor);
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, [this] { selectFrom(screen()->grabWindow()); });
}

void ScreenGrab::begin()
{
    pause_.start(pauseMilliseconds);
}

void ScreenGrab::selectFrom(const QPixmap& desktop)
{
    // A grab still waiting would otherwise replace this picture in the middle of a drag.
    pause_.stop();
    desktop_ = desktop;
    if (desktop_.isNull()) {
        finish({});
        return;
    }
    showFullScreen();
    activateWindow();
}

void ScreenGrab::finish(const QPixmap& result)
{
    // Hidden rather than closed, as `closeEvent` calls `finish` and would report a second time.
    hide();
    emit grabbedPixmap(result);
    desktop_ = QPixmap();
    anchor_.reset();
    selection_ = QRect();
}

void ScreenGrab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, desktop_);
    // Leaves the selection unshaded; while it is empty, the whole screen is dark.
    painter.setClipRegion(QRegion(rect()).subtracted(selection_));
    painter.fillRect(rect(), shade);
}

void ScreenGrab::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        anchor_ = event->pos();
}

void ScreenGrab::mouseMoveEvent(QMouseEvent* event)
{
    if (!anchor_)
        return;
    selection_ = QRect::span(*anchor_, event->pos());
    update();
}

void ScreenGrab::mouseReleaseEvent(QMouseEvent* event)
{
    if (!anchor_ || event->button() != Qt::LeftButton)
        return;
    const qreal scale = desktop_.devicePixelRatio();
    // From widget to picture pixels: at a ratio of 2, a 10 by 10 drag at (10, 10) becomes 20 by 20
    // at (20, 20).
    const QRect dragged = QTransform::fromScale(scale, scale).mapRect(QRect::span(*anchor_, event->pos()));
    finish(event->pos() == *anchor_ ? desktop_ : desktop_.copy(dragged));
}

void ScreenGrab::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}

void ScreenGrab::closeEvent(QCloseEvent*)
{
    finish({});
}
