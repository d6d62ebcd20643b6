/*
 * Stamps a patch's mask into the root session: prepare() takes the session and the mask, execute()
 * selects with them, and finish() has the model owe the marks where no thread was found.
 */
#include "document/commands/PxCmdProtect.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "image/ImageDescriptors.h"

PxCmdProtect::PxCmdProtect(WkModel* model, WkRegion* patch)
    : PxSessionCommand(model, tr("Protecting Patch...")), patch_(patch)
{
    // The patch already counts as protected, so its marks have to follow.
    setMustComplete();
}

bool PxCmdProtect::prepare()
{
    if (!PxSessionCommand::prepare() || !patch_)
        return false;
    selectingSession_ = rootSession_;
    mask_ = sharedMaskOf(*patch_);
    // Set by sharedMaskOf() just above, so a mask that found no room fails aloud, while an empty
    // one is skipped.
    if (maskFoundNoRoom_)
        return failForLackOfRoom();
    return !mask_.isNull();
}

void PxCmdProtect::execute()
{
    const PxSelection selection = rawImageView(mask_);
    // Pixels with a status other than unassigned keep it.
    result_ = PxSelect(rootSession_, statusImage_, &selection, PxStProtected, PxStUnassigned, PxSelectExact,
                       0, commandProgressCallback, nullptr);
}

void PxCmdProtect::finish()
{
    if (foundNoThread())
        model()->oweProtections();
    PxSessionCommand::finish();
}
