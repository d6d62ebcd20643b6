#pragma once

#include "tools/WkTool.h"

namespace ov {
class Rectangle;
}

/// The base of the tools that span a rectangle by dragging.
class RectangleTool : public WkTool {
    Q_OBJECT

public:
    QCursor cursor() const override { return Qt::CrossCursor; }
    void toolMousePressEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF& point) override;

protected:
    using WkTool::WkTool;

    /// The first move of a drag: creates the rectangle with both corners at the press point.
    virtual void startRect(const ImagePointF& corner) = 0;
    /// The release, also of a plain click, which has started no rectangle.
    virtual void finishRect(const ImagePointF& corner) = 0;
    /// The rectangle being drawn, or null.
    virtual ov::Rectangle* currentRectangle() const = 0;

    /// Within `finishRect`: the button was dragged, not just clicked.
    bool wasDragged() const { return previousButtonState() == ButtonState::Dragging; }

private:
    ImagePointF pressPoint_;
};
