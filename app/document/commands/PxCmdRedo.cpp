/*
 * Repeats one action in the root session and notes the rectangle that it changed.
 */
#include "document/commands/PxCmdRedo.h"

#include "document/PelluxThread.h"

PxCmdRedo::PxCmdRedo(WkModel* model) : PxSessionCommand(model, tr("Redoing..."))
{
    movesOnlyMasks_ = true;
}

void PxCmdRedo::execute()
{
    result_ = PxRedo(rootSession_, commandProgressCallback, nullptr);
    addPublishedChange();
}
