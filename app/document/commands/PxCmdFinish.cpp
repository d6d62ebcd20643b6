#include "document/commands/PxCmdFinish.h"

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
    model()->setEngineContext(nullptr);
    checkResult(result_, text());
}
