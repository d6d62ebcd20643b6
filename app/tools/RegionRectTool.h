/*
 * Joins the drag handling of RectangleTool to the patch kept by OutlinedPatchTool, so that
 * starting a rectangle starts a patch and abandoning the gesture discards it.
 */
#pragma once

#include "document/RectRegion.h"
#include "tools/OutlinedPatchTool.h"
#include "tools/RectangleTool.h"

/// Drags out a rectangular patch.
class RegionRectTool : public OutlinedPatchTool<RectangleTool, RectRegion> {
    Q_OBJECT

public:
    explicit RegionRectTool(const ToolPlacement& placement = {});

    void toolEscapeEvent() override;

protected:
    void abandonGesture() override { discardPatch(); }
    void startRect(const ImagePointF& corner) override { startPatch(corner); }
    void finishRect(const ImagePointF& corner) override;
    ov::Rectangle* currentRectangle() const override;
};
