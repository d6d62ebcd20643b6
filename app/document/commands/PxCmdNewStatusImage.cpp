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
    // Which reads the new masks whole: reading them again, as after other commands, would cost the window a
    // second copy of the same map.
    model()->setStatusImage(statusImage_);
    model()->signalDirtyImageSlot();
}
