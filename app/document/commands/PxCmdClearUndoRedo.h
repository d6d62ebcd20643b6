#pragma once

#include "document/commands/PxSessionCommand.h"

/// Forgets the undo history and leaves the masks as they are.
class PxCmdClearUndoRedo : public PxSessionCommand {
    Q_OBJECT

public:
    explicit PxCmdClearUndoRedo(WkModel* model) : PxSessionCommand(model, tr("Clearing Undo Stack...")) {}

    void execute() override { result_ = PxClearUndoRedo(rootSession_); }
    void finish() override { checkResult(result_, text()); }
    bool isCancellable() const override { return false; }
    bool changesUndoStack() const override { return true; }
};
