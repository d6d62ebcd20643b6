/*
 * Copies the engine's edge lines into image coordinates, so that drawing and hit testing work on
 * the set alone and need no session. `buildPolylines` fills the lines and their bounds, which the
 * other two use to pass over lines early.
 */
#include "document/Polylines.h"

#include "document/WkModel.h"
#include "document/shapes/ShapeGeometry.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <span>

namespace {

// Engine points lie as x, y pairs in one flat array and are scaled up by `divisor`: with 2, the
// pair (10, 5) becomes (20, 10).
HaldorPolyline toImageCoordinates(const PxEdgeLine& line, float divisor)
{
    QPolygonF points(line.numPoints);
    for (int i = 0; i < line.numPoints; ++i)
        points[i] = {divisor * line.points[2 * i], divisor * line.points[2 * i + 1]};
    return {points.boundingRect(), points};
}

bool isNear(const HaldorPolyline& line, const ImagePointF& point, double tolerance)
{
    if (!line.bounds.contains(point))
        return false;
    // Starting from the last point tests the closing segment first. `last` needs a line with
    // points, which `buildPolylines` ensures by skipping empty ones.
    ImagePointF previous = line.points.last();
    for (const ImagePointF& next : line.points) {
        // The box around the whole segment counts, not the distance to it: for (0, 0) to (10, 10),
        // the point (9, 1) is a hit.
        if (squareAround(previous, tolerance).united(squareAround(next, tolerance)).contains(point))
            return true;
        previous = next;
    }
    return false;
}

} // namespace

void buildPolylines(PolylineSet& set, const PxSession* session)
{
    set = {{}, ImageRectF(0, 0, -1, -1)};
    if (!session)
        return;

    const auto divisor = static_cast<float>(WkModel::theModel()->resolution());
    set.lines.reserve(session->numEdgeLines);
    for (const PxEdgeLine& edge : std::span(session->edgeLines, session->numEdgeLines)) {
        if (edge.numPoints <= 0)
            continue;
        const HaldorPolyline& line = set.lines.emplace_back(toImageCoordinates(edge, divisor));
        set.bounds = set.bounds.isEmpty() ? line.bounds : set.bounds.united(line.bounds);
    }
}

void drawPolylines(const PolylineSet& set, QPainter& painter, const ImageRectF& visible)
{
    // The painter is the caller's, so its hint is put back at the end.
    const bool wasAntialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const HaldorPolyline& line : set.lines) {
        if (touch(visible, line.bounds))
            painter.drawPolyline(line.points.constData(), static_cast<int>(line.points.size()));
    }
    painter.setRenderHint(QPainter::Antialiasing, wasAntialiased);
}

ShapeHit hitTestPolylines(const PolylineSet& set, const ImagePointF& point, double tolerance)
{
    const auto isHit = [&](const HaldorPolyline& line) { return isNear(line, point, tolerance); };
    if (!grownBy(set.bounds, tolerance).contains(point) || std::ranges::none_of(set.lines, isHit))
        return {};
    return {.kind = ShapeHit::Kind::Edge, .point = point, .cursorShape = Qt::ArrowCursor};
}
