#pragma once

#include "document/shapes/Shape.h"

#include <QPolygonF>
#include <QVariant>

namespace ov {

/// The closed polygon of a patch, or the open polyline of a forced edge.
/// While a tool builds it, the last vertex floats: it follows the pointer.
class Polygon : public Shape {
public:
    /// The values are stored in projects.
    enum class Openness { Open = 0, Closed = 1 };

    Polygon(const ImagePointF& first, Openness openness);
    /// From the map that `toVariant` wrote. Missing entries give an empty, open polygon.
    explicit Polygon(const QVariant& variant);
    QVariant toVariant() const;

    const QPolygonF& vertices() const { return qpoly_; }
    bool isClosed() const { return openness_ == Openness::Closed; }

    void addVertex(const ImagePointF& point);
    /// Needs two vertices.
    void moveLastVertex(const ImagePointF& point);
    /// Takes back the last fixed vertex and leaves the floating one where it is. Needs two vertices.
    void removeLastVertex();
    /// Removes the vertices at the end of the list that repeat their predecessor.
    void cullDuplicateVertices();

    ImageRectF boundingRect() const override;
    /// By the odd-even rule; a polyline counts as closed here.
    bool contains(const ImagePointF& point) const override;
    void draw(QPainter& painter, const ImageRectF& visible, Face face, UseColour useColour,
              double lineScale) const override;
    /// Vertices win over edges, edges over the inside, and lower indices over higher ones.
    ShapeHit hitTest(const ImagePointF& point) const override;
    void startDrag(ShapeHit& hit, const ImagePointF& point) override;
    void dragTo(ShapeHit& hit, const ImagePointF& point) override;
    bool endDrag(ShapeHit& hit, const ImagePointF& point) override;

protected:
    std::shared_ptr<const Shape> copyForMask() const override
    {
        return std::make_shared<const Polygon>(*this);
    }

private:
    ImageRectF edgeBox(qsizetype from, qsizetype to) const;
    ImageRectF boxAroundVertex(qsizetype index) const;
    ImageRectF boxAroundFloatingVertex() const;
    void drawSides(QPainter& painter) const;
    void drawUnfinished(QPainter& painter) const;

    QPolygonF qpoly_;
    Openness openness_;
};

} // namespace ov
