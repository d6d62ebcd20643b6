/*
 * Edits, draws and hit-tests a polygon or open line held as a list of vertices in image
 * coordinates. While it is being built, the last vertex floats: addVertex appends one,
 * moveLastVertex shifts it, and removeLastVertex drops a vertex but keeps the floating position.
 * Later edits go through hitTest, startDrag, dragTo and endDrag, which share the ShapeHit and
 * changed_. Each change to the drawn shape announces the area covered before and after.
 */
#include "document/shapes/Polygon.h"

#include "document/shapes/ShapeGeometry.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString VerticesKey = QStringLiteral("qpoly_");
const QString OpennessKey = QStringLiteral("openness_");

// The tolerance scales with the smaller magnitude: near 100 it is 1e-10. Zero therefore coincides
// only with zero.
bool coincide(double a, double b)
{
    constexpr double relativeTolerance = 1e-12;
    return std::abs(a - b) <= relativeTolerance * std::min(std::abs(a), std::abs(b));
}

bool coincide(const QPointF& a, const QPointF& b)
{
    return coincide(a.x(), b.x()) && coincide(a.y(), b.y());
}

// The cross product is the distance to the endless line times the segment's length, so comparing
// squares avoids a root and a division. From (0, 0) to (10, 0), point (4, 2) and tolerance 3 give
// 400 < 900, a hit. The ends are not checked, which is why hitTest also tests the edge's box.
bool isNearLine(const QPointF& point, const QPointF& from, const QPointF& to, double tolerance)
{
    const QPointF along = to - from;
    const double cross = along.y() * (point.x() - from.x()) - along.x() * (point.y() - from.y());
    return cross * cross < QPointF::dotProduct(along, along) * tolerance * tolerance;
}

} // namespace

namespace ov {

Polygon::Polygon(const ImagePointF& first, Openness openness)
    : qpoly_(QList<QPointF>{first}), openness_(openness)
{}

Polygon::Polygon(const QVariant& variant)
{
    const QVariantMap map = variant.toMap();
    // A missing value or one of another type leaves the polygon without vertices.
    if (const QVariant vertices = map.value(VerticesKey); vertices.typeId() == QMetaType::QPolygonF)
        qpoly_ = vertices.value<QPolygonF>();
    openness_ = map.value(OpennessKey).toInt() != 0 ? Openness::Closed : Openness::Open;
}

QVariant Polygon::toVariant() const
{
    return QVariantMap{{VerticesKey, qpoly_}, {OpennessKey, static_cast<int>(openness_)}};
}

void Polygon::addVertex(const ImagePointF& point)
{
    const ImagePointF previous = qpoly_.isEmpty() ? point : qpoly_.last();
    qpoly_.append(point);
    announceDirty(ImageRectF(previous, point).normalized(), DirtyHint::Edit);
}

// An open polygon needs at least two vertices here, since the floating edge starts at the one
// before the last.
void Polygon::moveLastVertex(const ImagePointF& point)
{
    const ImageRectF before = boxAroundFloatingVertex();
    qpoly_.last() = point;
    announceDirty(before | boxAroundFloatingVertex(), DirtyHint::Edit);
}

// The vertex before the floating one is what disappears: A, B, C, F becomes A, B, F, because the
// new last vertex moves to the position just taken off.
void Polygon::removeLastVertex()
{
    // The closing side counts too: it is no longer drawn once only two vertices remain.
    const ImageRectF vacated = boxAroundFloatingVertex();
    const ImagePointF floating = qpoly_.takeLast();
    if (qpoly_.size() > 1)
        moveLastVertex(floating);
    announceDirty(vacated, DirtyHint::Edit);
}

// Thins only the run of coinciding vertices at the end, and leaves at least one vertex.
void Polygon::cullDuplicateVertices()
{
    while (qpoly_.size() > 1 && coincide(qpoly_.last(), qpoly_[qpoly_.size() - 2])) {
        qDebug() << "culling" << qpoly_.last();
        qpoly_.removeLast();
    }
}

ImageRectF Polygon::boundingRect() const
{
    return qpoly_.boundingRect();
}

bool Polygon::contains(const ImagePointF& point) const
{
    // containsPoint closes the path by itself, so an open line can contain points too; hitTest
    // therefore asks isClosed first.
    return qpoly_.size() > 2 && qpoly_.containsPoint(point, Qt::OddEvenFill);
}

void Polygon::draw(QPainter& painter, const ImageRectF& visible, Face face, UseColour, double lineScale) const
{
    adoptLineScale(lineScale);
    if (qpoly_.isEmpty() || !touch(visible, boundingRect()))
        return;

    switch (face) {
    case Face::Hidden:
        break;
    case Face::Building:
        drawUnfinished(painter);
        break;
    case Face::Mask:
    case Face::Plain:
        drawSides(painter);
        break;
    case Face::Outline:
        if (isClosed() && hasOutlineArea())
            drawPolylines(outline(), painter, visible);
        else
            drawSides(painter);
        break;
    case Face::Handles:
        drawSides(painter);
        for (const QPointF& vertex : qpoly_) {
            if (const QRectF handle = squareAround(vertex, lineScale / 2); handle.intersects(visible))
                painter.drawRect(handle);
        }
        break;
    }
}

// Vertices come before edges and edges before the interior, so that a corner can be grabbed
// although it also lies on two sides and perhaps inside.
ShapeHit Polygon::hitTest(const ImagePointF& point) const
{
    const double tolerance = hitTolerance();
    if (!grownBy(boundingRect(), tolerance).contains(point))
        return {};

    const int count = static_cast<int>(qpoly_.size());
    for (int i = 0; i < count; ++i) {
        if (squareAround(qpoly_[i], tolerance).contains(point))
            return {
                .kind = ShapeHit::Kind::Vertex, .index = i, .point = point, .cursorShape = Qt::SizeAllCursor};
    }
    // A closed polygon has one edge more, from the last vertex back to index 0 through the modulo.
    for (int i = 0; i < (isClosed() ? count : count - 1); ++i) {
        const int next = (i + 1) % count;
        if (grownBy(edgeBox(i, next), tolerance).contains(point) &&
            isNearLine(point, qpoly_[i], qpoly_[next], tolerance))
            return {
                .kind = ShapeHit::Kind::Edge, .index = i, .point = point, .cursorShape = Qt::OpenHandCursor};
    }
    if (isClosed() && contains(point))
        return {.kind = ShapeHit::Kind::Inside, .point = point, .cursorShape = Qt::OpenHandCursor};
    return {};
}

void Polygon::startDrag(ShapeHit& hit, const ImagePointF& point)
{
    changed_ = false;
    hit.point = point;
    // Grabbing a vertex at (10, 10) from (12, 9) stores (2, -1); dragging to (30, 20) then puts it
    // at (28, 21), so it does not jump to the cursor.
    if (hit.kind == ShapeHit::Kind::Vertex)
        hit.grabOffset = point - qpoly_[hit.index];
}

void Polygon::dragTo(ShapeHit& hit, const ImagePointF& point)
{
    changed_ = true;
    if (hit.kind == ShapeHit::Kind::Vertex) {
        const ImageRectF before = boxAroundVertex(hit.index);
        qpoly_[hit.index] = point - hit.grabOffset;
        announceDirty(before | boxAroundVertex(hit.index), DirtyHint::Outline);
    } else {
        const ImageRectF before = boundingRect();
        qpoly_.translate(point - hit.point);
        // Moved on with each step, since the next translation counts only the distance from here.
        hit.point = point;
        announceDirty(spanning(before, boundingRect()), DirtyHint::Outline);
    }
}

bool Polygon::endDrag(ShapeHit&, const ImagePointF&)
{
    // True once dragTo has run since startDrag, even if the shape came back to where it began.
    return changed_;
}

ImageRectF Polygon::edgeBox(qsizetype from, qsizetype to) const
{
    return ImageRectF(qpoly_[from], qpoly_[to]).normalized();
}

ImageRectF Polygon::boxAroundVertex(qsizetype index) const
{
    const qsizetype count = qpoly_.size();
    // Adding count before the modulo keeps the index from going negative: with 4 vertices, index 0
    // has neighbours 3 and 1.
    return edgeBox((index + count - 1) % count, index) | edgeBox(index, (index + 1) % count);
}

ImageRectF Polygon::boxAroundFloatingVertex() const
{
    const qsizetype last = qpoly_.size() - 1;
    // In an open line only one side moves with the last vertex; in a closed one the closing side
    // does as well.
    return isClosed() ? boxAroundVertex(last) : edgeBox(last - 1, last);
}

void Polygon::drawSides(QPainter& painter) const
{
    if (isClosed())
        painter.drawPolygon(qpoly_, Qt::OddEvenFill);
    else
        painter.drawPolyline(qpoly_);
}

void Polygon::drawUnfinished(QPainter& painter) const
{
    painter.drawPolyline(qpoly_);
    // With two vertices the closing side would lie on the only side there is.
    if (!isClosed() || qpoly_.size() <= 2)
        return;

    const QPen solid = painter.pen();
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    dashed.setCapStyle(Qt::FlatCap);
    painter.setPen(dashed);
    painter.drawLine(qpoly_.first(), qpoly_.last());
    // Put back because draw does not save the painter's state around this call.
    painter.setPen(solid);
}

} // namespace ov
