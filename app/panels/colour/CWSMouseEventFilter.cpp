/*
 * Lets a drag that begins beside the colour display act on the display. A left press in a band
 * prepares a sweep from that edge, later moves are passed on in the display's coordinates, and the
 * release ends the gesture. With no drag under way, moves only change the cursor. Positions are
 * compared through global coordinates, because the events come from other widgets with origins of
 * their own.
 */
#include "panels/colour/CWSMouseEventFilter.h"

#include "panels/colour/ColourWorkspace.h"

#include <QMouseEvent>

#include <utility>

namespace {

constexpr int bandWidth = 20;

bool isInBand(int distanceFromEdge)
{
    return distanceFromEdge >= 0 && distanceFromEdge < bandWidth;
}

} // namespace

CWSMouseEventFilter::CWSMouseEventFilter(ColourWorkspace* panel) : QObject(panel), display_(panel->display())
{}

bool CWSMouseEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The casts happen only when a mouse event is handled. They need the filter to be installed on
    // widgets alone.
    const auto handle = [&](auto handler) {
        return (this->*handler)(*static_cast<QWidget*>(watched), *static_cast<QMouseEvent*>(event));
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return handle(&CWSMouseEventFilter::pressed);
    case QEvent::MouseMove:
        return handle(&CWSMouseEventFilter::moved);
    case QEvent::MouseButtonRelease:
        return handle(&CWSMouseEventFilter::released);
    default:
        return false;
    }
}

ColourWorkSpace::Edge CWSMouseEventFilter::edgeAt(const QPoint& globalPos) const
{
    const QPoint point = display_->mapFromGlobal(globalPos);
    const QSize size = display_->size();
    if (point.y() >= 0 && point.y() < size.height()) {
        // For a display 300 wide, x from 0 down to -19 is the left band and 300 to 319 the right
        // one. A point beyond a corner belongs to no edge.
        if (isInBand(-point.x()))
            return ColourWorkSpace::left;
        if (isInBand(point.x() - size.width()))
            return ColourWorkSpace::right;
    }
    if (display_->mode() == ColourMap::Mode::Map && point.x() >= 0 && point.x() < size.width()) {
        if (isInBand(-point.y()))
            return ColourWorkSpace::top;
        if (isInBand(point.y() - size.height()))
            return ColourWorkSpace::bottom;
    }
    return ColourWorkSpace::noEdge;
}

bool CWSMouseEventFilter::pressed(QWidget& watched, const QMouseEvent& event)
{
    // A press during a sweep, by whichever button, first closes that sweep, so each prepareSweep()
    // gets its endGesture() before the next.
    endSweep();
    const ColourWorkSpace::Edge edge = edgeAt(event.globalPosition().toPoint());
    if (event.button() != Qt::LeftButton || edge == ColourWorkSpace::noEdge)
        return false;
    dragging_ = true;
    display_->prepareSweep(edge);
    updateCursor(watched, event);
    return true;
}

bool CWSMouseEventFilter::moved(QWidget& watched, const QMouseEvent& event)
{
    if (!dragging_) {
        updateCursor(watched, event);
        return false;
    }
    const QPoint point = display_->mapFromGlobal(event.globalPosition().toPoint());
    // Leaves out the last column and row: at a width of 300, x may reach 298. Moves elsewhere are
    // consumed but not forwarded.
    if (display_->rect().adjusted(0, 0, -1, -1).contains(point)) {
        QMouseEvent forwarded(QEvent::MouseMove, point, event.globalPosition(), event.button(),
                              event.buttons(), event.modifiers());
        display_->mouseMoveEvent(&forwarded);
    }
    return true;
}

bool CWSMouseEventFilter::released(QWidget& watched, const QMouseEvent& event)
{
    if (!dragging_ || event.button() != Qt::LeftButton)
        return false;
    endSweep();
    // The cursor was left alone during the drag and may no longer suit the pointer's place.
    updateCursor(watched, event);
    return true;
}

void CWSMouseEventFilter::endSweep()
{
    // The flag is cleared before the display is called, and without a sweep nothing happens, so
    // callers need not check.
    if (std::exchange(dragging_, false))
        display_->endGesture();
}

void CWSMouseEventFilter::updateCursor(QWidget& watched, const QMouseEvent& event) const
{
    const bool inBand = edgeAt(event.globalPosition().toPoint()) != ColourWorkSpace::noEdge;
    // Sets the cursor only on entering or leaving a band. Outside the bands, a shape other than
    // the cross is kept.
    if (inBand != (watched.cursor().shape() == Qt::CrossCursor))
        watched.setCursor(inBand ? Qt::CrossCursor : Qt::ArrowCursor);
}
