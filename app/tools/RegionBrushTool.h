/*
 * A brush that is always allowed, reports no use of strength and turns its stroke into a patch
 * instead of a mask selection.
 */
#pragma once

#include "tools/BrushingTool.h"

/// Paints a patch with one stroke.
class RegionBrushTool : public BrushingTool {
    Q_OBJECT

public:
    explicit RegionBrushTool(const ToolPlacement& placement = {});

    bool isAllowed() const override { return true; }
    bool usesStrength() const override { return false; }
    QColor maskColour() const override;

protected:
    void submitStroke(std::unique_ptr<WkBrushing> stroke) override;
};
