#pragma once

#include "document/WkRegion.h"
#include "tools/BrushingTool.h"
#include "tools/MaskBrushes.h"

#include <QCheckBox>

#include <vector>

/// A mask brush: each stroke becomes a selection in the engine. (The user's "Select Tool" is `ArrowTool`.)
class SelectTool : public BrushingTool {
    Q_OBJECT

public:
    SelectTool(const MaskBrush& brush, const ToolPlacement& placement);

    PxPixelStatus targetStatus() const { return targetStatus_; }
    PxSelectMode selectMode() const { return selectMode_; }
    bool needsSegmentation() const { return selectMode_ != PxSelectExact; }
    /// Every class of status but those whose "Protect Mask" box is checked.
    PxPixelStatus overwritableStatuses() const;

    bool isAllowed() const override;
    bool usesStrength() const override { return needsSegmentation(); }
    QColor maskColour() const override;
    QColor brushOutlineColour() const override { return maskColour(); }
    Shape::Face faceFor(const ArrowTarget* target) const override;

protected:
    void beginStroke(const ImagePointF& point) override;
    void submitStroke(std::unique_ptr<WkBrushing> stroke) override;
    void strokeEnded() override;

private:
    struct ProtectBox {
        PxPixelStatus status;
        QPointer<QCheckBox> box;
    };

    QWidget* buildOptionsPanel();
    QCheckBox* newProtectBox(PxPixelStatus status, const QString& key, const QString& maskName);

    PxPixelStatus targetStatus_;
    PxSelectMode selectMode_;
    std::vector<ProtectBox> protectBoxes_;
    QPointer<WkRegion> deactivatedPatch_; ///< Set aside for a stroke that began outside it.
};
