/*
 * Takes back one action in the root session; after success, finish() refreshes only the rectangle
 * noted here.
 */
#include "document/commands/PxCmdUndo.h"

#include "document/PelluxThread.h"

PxCmdUndo::PxCmdUndo(WkModel* model) : PxSessionCommand(model, tr("Undoing..."))
{
    movesOnlyMasks_ = true;
}

void PxCmdUndo::execute()
{
    result_ = PxUndo(rootSession_, commandProgressCallback, nullptr);
    addPublishedChange();
}
