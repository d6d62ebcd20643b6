#pragma once

#include "document/commands/PxSessionCommand.h"

#include <cstdint>

struct ProgressShare;

/// Fills the small holes in masks, with the strength that the Clean Tool has when the command is made.
class PxCmdDespeckleSelection : public PxSessionCommand {
    Q_OBJECT

public:
    /// As `statusMask`: clean the latest selection, whatever its status, in the session that made it. With
    /// none, or with no hole in it, nothing is recorded.
    static constexpr unsigned LatestSelection = 0;

    /// `statusMask` is any of Keep, Delete and Blend.
    PxCmdDespeckleSelection(WkModel* model, unsigned statusMask);

    bool prepare() override;
    void execute() override;
    bool changesUndoStack() const override { return true; }
    bool mayGoUndone() const override { return true; }

private:
    /// Whether `session` is the root session or one of a patch that is still in the document.
    bool isLive(const PxSession* session) const;
    void cleanLatestSelection();
    bool selectAll(PxPixelStatus status, ProgressShare& share);
    bool despeckle(PxSession* session, ProgressShare& share);

    unsigned statusMask_;
    std::uint8_t strength_;
    PxSession* session_ = nullptr;
};
