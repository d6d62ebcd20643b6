#include "document/commands/PxCmdNewStatusImage.h"

#include "document/WkModel.h"

PxCmdNewStatusImage::PxCmdNewStatusImage(WkModel* model)
    : PelluxCommand(model, tr("Creating New Status Image..."))
{}

bool PxCmdNewStatusImage::prepare()
{
    context_ = model()->engineContext();
    image_ = model()->workingImageView();
    return model()->isSessionWanted();
}

void PxCmdNewStatusImage::execute()
{
    statusImage_ = PxNewStatusImage(context_, image_.width, image_.height, image_.rowBytes, image_.pixelType,
                                    image_.data);
}

void PxCmdNewStatusImage::finish()
{
    checkHandle(statusImage_);
    // One that comes too late goes with its context.
    if (!model()->isSessionWanted())
        return;
    model()->setStatusImage(statusImage_);
    model()->refreshAfterCommand();
}
