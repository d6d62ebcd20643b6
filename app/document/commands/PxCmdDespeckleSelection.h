#pragma once

#include "document/commands/PxSessionCommand.h"

#include <cstdint>

/// Fills the small holes in masks, with the strength that the Clean Tool has when the command is made.
class PxCmdDespeckleSelection : public PxSessionCommand {
    Q_OBJECT

public:
    /// As `statusMask`: clean the latest selection, whatever its status.
    static constexpr unsigned LatestSelection = 0;

    /// `statusMask` is any of Keep, Delete and Blend.
    PxCmdDespeckleSelection(WkModel* model, unsigned statusMask);

    void execute() override;
    bool changesUndoStack() const override { return true; }

private:
    bool selectAll(PxPixelStatus status);
    bool despeckle();

    unsigned statusMask_;
    std::uint8_t strength_;
};
