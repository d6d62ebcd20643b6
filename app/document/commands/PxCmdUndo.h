/*
 * An undo cannot be cancelled but may go undone, so the base's finish() calls
 * tellShortageOrCheck() in place of checkResult().
 */
#pragma once

#include "document/commands/PxSessionCommand.h"

/// Takes back the latest action.
class PxCmdUndo : public PxSessionCommand {
    Q_OBJECT

public:
    explicit PxCmdUndo(WkModel* model);

    void execute() override;
    bool isCancellable() const override { return false; }
    bool changesUndoStack() const override { return true; }
    bool mayGoUndone() const override { return true; }
};
