#pragma once

#include "document/commands/PxSessionCommand.h"

/// Repeats the action that was last taken back.
class PxCmdRedo : public PxSessionCommand {
    Q_OBJECT

public:
    explicit PxCmdRedo(WkModel* model);

    void execute() override;
    bool isCancellable() const override { return false; }
    bool changesUndoStack() const override { return true; }
    bool mayGoUndone() const override { return true; }
};
