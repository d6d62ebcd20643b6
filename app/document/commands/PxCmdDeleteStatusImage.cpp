#include "document/commands/PxCmdDeleteStatusImage.h"

#include "document/WkModel.h"

PxCmdDeleteStatusImage::PxCmdDeleteStatusImage(WkModel* model)
    : PelluxCommand(model, tr("Deleting Status Image...")), statusImage_(model->engineStatusImage())
{
    model->setStatusImage(nullptr);
}

void PxCmdDeleteStatusImage::execute()
{
    result_ = PxDeleteStatusImage(statusImage_);
}

void PxCmdDeleteStatusImage::finish()
{
    checkResult(result_, text());
    model()->setStatusImage(nullptr);
    model()->refreshAfterCommand();
}
