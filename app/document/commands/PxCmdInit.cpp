/*
 * Creates the engine context, which the model receives in finish even if the check then fails.
 */
#include "document/commands/PxCmdInit.h"

#include "document/WkModel.h"

PxCmdInit::PxCmdInit(WkModel* model) : PelluxCommand(model, tr("Initializing...")) {}

void PxCmdInit::execute()
{
    context_ = PxInit();
}

void PxCmdInit::finish()
{
    model()->setEngineContext(context_);
    checkHandle(context_);
}
