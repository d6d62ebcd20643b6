/*
 * Deletes the engine's status image through a handle taken at construction, then refreshes the
 * model.
 */
#include "document/commands/PxCmdDeleteStatusImage.h"

#include "document/WkModel.h"

// Declaration order matters: statusImage_ is read before the detach for snapshot_ makes the model
// forget it.
PxCmdDeleteStatusImage::PxCmdDeleteStatusImage(WkModel* model)
    : PelluxCommand(model, tr("Deleting Status Image...")), statusImage_(model->engineStatusImage()),
      snapshot_(model->detachStatusImage())
{}

void PxCmdDeleteStatusImage::execute()
{
    result_ = PxDeleteStatusImage(statusImage_);
    snapshot_ = QImage();
}

void PxCmdDeleteStatusImage::finish()
{
    checkResult(result_, text());
    model()->setStatusImage(nullptr);
    model()->refreshAfterCommand();
}
