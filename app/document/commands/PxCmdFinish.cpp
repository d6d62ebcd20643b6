#include "document/commands/PxCmdFinish.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"

PxCmdFinish::PxCmdFinish(WkModel* model) : PelluxCommand(model, tr("Finishing...")) {}

bool PxCmdFinish::prepare()
{
    context_ = model()->engineContext();
    return context_ != nullptr;
}

void PxCmdFinish::execute()
{
    result_ = PxFinish(context_);
}

void PxCmdFinish::finish()
{
    // The sessions whose end was owed have gone with the context, and what they read may go too.
    if (wasExecuted() && result_ == PxOk)
        PelluxThread::instance()->forgiveOwedCommands();
    model()->setEngineContext(nullptr);
    checkResult(result_, text());
}
