/*
 * Draws polygons whose last vertex floats with the pointer until a click fixes it. Subclasses hold
 * the shape and start, finish or cancel it; the handlers here ask for currentPolygon() anew at
 * each event, since it can vanish in between.
 */
#include "tools/PolygonTool.h"

#include "document/shapes/Polygon.h"
#include "tools/ToolCursors.h"

#include <QMouseEvent>

namespace {

/// Leaves the floating vertex where it is, unless it has not moved, and starts a new one.
void fixVertex(ov::Polygon& polygon, const ImagePointF& point)
{
    // A first click at A gives A, A; after a move to B, the next click leaves A, B, B, with the
    // last one floating.
    polygon.cullDuplicateVertices();
    polygon.addVertex(point);
}

} // namespace

PolygonTool::PolygonTool(const ToolIdentity& identity, const ToolPlacement& placement)
    : WkTool(identity, placement), cursor_(toolCursor(ToolCursor::Polygon))
{}

void PolygonTool::toolMousePressEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (event->button() != Qt::LeftButton || !isImageOpen())
        return;
    if (!currentPolygon())
        startShape(point);
    fixVertex(*currentPolygon(), point);
}

void PolygonTool::toolMouseMoveEvent(QMouseEvent*, const ImagePointF& point)
{
    if (ov::Polygon* polygon = currentPolygon())
        polygon->moveLastVertex(point);
}

void PolygonTool::toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF& point)
{
    ov::Polygon* polygon = currentPolygon();
    if (event->button() != Qt::LeftButton || !polygon)
        return;
    fixVertex(*polygon, point);
    // Without this second cull the vertex just added could stay as a repeat, and finishShape()
    // would count it.
    polygon->cullDuplicateVertices();
    finishShape();
}

void PolygonTool::toolEscapeEvent()
{
    ov::Polygon* polygon = currentPolygon();
    if (!polygon) {
        WkTool::toolEscapeEvent();
    } else if (polygon->vertices().size() > 2) {
        // A, B and a floating vertex become A, B, and B floats again; with only two left, the
        // whole polygon goes.
        polygon->removeLastVertex();
    } else {
        cancelShape();
        resetButtonState();
    }
}

void PolygonTool::abandonGesture()
{
    if (currentPolygon())
        cancelShape();
}
