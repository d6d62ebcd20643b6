#pragma once

#include "document/commands/PxSessionCommand.h"

#include <QPointer>

#include <optional>

class SegmentationStuff;
class WkRegion;

/// Decides the unassigned pixels of the image or of a patch.
class PxCmdAutoFill : public PxSessionCommand {
    Q_OBJECT

public:
    /// `patch` is null for the image, `rect` for all of it.
    PxCmdAutoFill(WkModel* model, WkRegion* patch, PxFillMode mode, const PxRect* rect = nullptr);

    QString logText() const override { return handleText(session_); }
    bool prepare() override;
    void execute() override;
    bool changesUndoStack() const override { return true; }
    bool mayGoUndone() const override { return true; }

private:
    bool inPatch_;
    QPointer<SegmentationStuff> patchState_;
    PxFillMode mode_;
    std::optional<PxRect> rect_;
    float blendBandWidth_;
    PxSession* session_ = nullptr;
};
