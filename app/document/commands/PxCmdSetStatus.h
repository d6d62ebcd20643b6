#pragma once

#include "document/commands/PxSessionCommand.h"

/// Writes stored statuses into the engine, as one undo step.
class PxCmdSetStatus : public PxSessionCommand {
    Q_OBJECT

public:
    /// `statuses` is 8-bit indexed, at working resolution, and placed by its offset.
    PxCmdSetStatus(WkModel* model, const QImage& statuses);

    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }
    bool countsAsModification() const override { return false; }
    bool changesUndoStack() const override { return true; }

private:
    QImage statuses_;
};
