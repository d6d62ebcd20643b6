#pragma once

#include "tools/RectangleTool.h"

/// "Preview Cut-out": renders the cut-out inside a dragged rectangle, or inside a patch.
class TestRenderTool : public RectangleTool {
    Q_OBJECT

public:
    explicit TestRenderTool(const ToolPlacement& placement = {});

    /// Previews the area of a patch, whichever tool is current.
    static void previewRegion(WkRegion* patch);
    /// Does for a given rectangle what a drag does.
    static void previewRect(const ImageRectF& rect);

    bool isAllowed() const override;

protected:
    void uninstall(WkTool* next) override;
    void startRect(const ImagePointF& corner) override;
    void finishRect(const ImagePointF& corner) override;
    ov::Rectangle* currentRectangle() const override;
};
