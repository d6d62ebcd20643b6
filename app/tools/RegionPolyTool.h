/*
 * Joins the click handling of PolygonTool to the patch kept by OutlinedPatchTool: starting a shape
 * starts a patch, and cancelling one discards it.
 */
#pragma once

#include "document/PolyRegion.h"
#include "tools/OutlinedPatchTool.h"
#include "tools/PolygonTool.h"

/// Draws a polygonal patch, corner by corner.
class RegionPolyTool : public OutlinedPatchTool<PolygonTool, PolyRegion> {
    Q_OBJECT

public:
    explicit RegionPolyTool(const ToolPlacement& placement = {});

protected:
    void startShape(const ImagePointF& first) override { startPatch(first); }
    ov::Polygon* currentPolygon() const override;
    void finishShape() override;
    void cancelShape() override { discardPatch(); }
};
