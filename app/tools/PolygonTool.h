#pragma once

#include "tools/WkTool.h"

namespace ov {
class Polygon;
}

/// The base of the tools that draw a polygon: each click fixes a vertex, a double click finishes, and Escape
/// takes a vertex back.
class PolygonTool : public WkTool {
    Q_OBJECT

public:
    QCursor cursor() const override { return cursor_; }
    void toolMousePressEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolEscapeEvent() override;

protected:
    PolygonTool(const ToolIdentity& identity, const ToolPlacement& placement);

    void abandonGesture() override;
    /// A polygon is made of clicks, and can be taken up again.
    void dragInterrupted() override {}

    /// Creates the object, whose polygon holds this one vertex.
    virtual void startShape(const ImagePointF& first) = 0;
    /// The polygon being drawn. Null when there is none, also once the model has removed its object.
    virtual ov::Polygon* currentPolygon() const = 0;
    /// Keeps or discards the object, and lets go of it. Repeated vertices at its end have been culled.
    virtual void finishShape() = 0;
    /// Removes the unfinished object and lets go of it.
    virtual void cancelShape() = 0;

private:
    QCursor cursor_;
};
