#pragma once

#include "document/ForcedEdge.h"
#include "tools/PolygonTool.h"

class FeatherWidthRow;

/// Draws a polyline where an edge must run.
class ForcedEdgeTool : public PolygonTool {
    Q_OBJECT

public:
    explicit ForcedEdgeTool(const ToolPlacement& placement = {});

    /// The feather width that new forced edges get.
    int featherWidth() const;

    QCursor cursor() const override { return Qt::CrossCursor; }

protected:
    void startShape(const ImagePointF& first) override;
    ov::Polygon* currentPolygon() const override;
    void finishShape() override;
    void cancelShape() override;

private:
    QPointer<FeatherWidthRow> widthRow_;
    QPointer<ForcedEdge> currentEdge_;
};
