#pragma once

#include "document/commands/PxSessionCommand.h"

/// Tells the model how many actions can be undone and redone. The queue runs one itself whenever they may
/// have changed.
class PxCmdNumAvailableUndoRedo : public PxSessionCommand {
    Q_OBJECT

public:
    explicit PxCmdNumAvailableUndoRedo(WkModel* model);

    void execute() override;
    void finish() override;

private:
    unsigned numUndo_ = 0;
    unsigned numRedo_ = 0;
};
