/*
 * Turns a left drag into startRect(), corner moves and finishRect(), and leaves it to the subclass
 * where the rectangle is kept.
 */
#include "tools/RectangleTool.h"

#include "document/shapes/Rectangle.h"

#include <QMouseEvent>

void RectangleTool::toolMousePressEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (event->button() == Qt::LeftButton)
        pressPoint_ = point;
}

void RectangleTool::toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (!event->buttons().testFlag(Qt::LeftButton) || buttonState() != ButtonState::Dragging ||
        !isImageOpen())
        return;
    // The first dragging move only creates the rectangle at the remembered press point; the corner
    // follows from the next move or the release.
    if (previousButtonState() == ButtonState::Pressed)
        startRect(pressPoint_);
    else if (ov::Rectangle* rectangle = currentRectangle())
        rectangle->moveCornerTo(point);
}

void RectangleTool::toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (event->button() == Qt::LeftButton && previousButtonState() != ButtonState::Up)
        finishRect(point);
}
