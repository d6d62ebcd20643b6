#include "document/commands/PxCmdNewStatusImage.h"

#include "document/WkModel.h"

#include <utility>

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
    // Here, where nothing else writes the new masks: on the window's thread a copy of the whole map of a
    // large picture would hold it still.
    if (statusImage_)
        snapshot_ = takeStatusSnapshot(*statusImage_);
}

void PxCmdNewStatusImage::finish()
{
    checkHandle(statusImage_);
    // One that comes too late goes with its context.
    if (!model()->isSessionWanted())
        return;
    // Which takes the masks as they were read: reading them again, as after other commands, would cost the
    // window a copy of the same map.
    model()->setStatusImage(statusImage_, std::move(snapshot_));
    model()->signalDirtyImageSlot();
}
