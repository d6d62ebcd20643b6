/*
 * Counts the root session's steps in execute() and hands both numbers to the model in finish(),
 * which skips the base's and so refreshes no masks.
 */
#include "document/commands/PxCmdNumAvailableUndoRedo.h"

#include "document/WkModel.h"

PxCmdNumAvailableUndoRedo::PxCmdNumAvailableUndoRedo(WkModel* model)
    : PxSessionCommand(model, tr("Examining undo stack..."))
{}

void PxCmdNumAvailableUndoRedo::execute()
{
    // A call that fails leaves its count at 0.
    PxNumAvailableUndo(rootSession_, &numUndo_);
    PxNumAvailableRedo(rootSession_, &numRedo_);
}

void PxCmdNumAvailableUndoRedo::finish()
{
    model()->setUndoCounts(numUndo_, numRedo_);
}
