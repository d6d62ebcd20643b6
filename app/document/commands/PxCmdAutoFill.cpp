/*
 * Fills the undecided pixels of the root session or of a patch's session, which `prepare` picks on
 * the GUI thread and `execute` then edits, records and commits on the worker.
 */
#include "document/commands/PxCmdAutoFill.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"

PxCmdAutoFill::PxCmdAutoFill(WkModel* model, WkRegion* patch, PxFillMode mode, const PxRect* rect)
    : PxSessionCommand(model, tr("Auto-Filling...")), inPatch_(patch != nullptr),
      patchState_(patch ? &patch->segmentationStuff() : nullptr), mode_(mode),
      blendBandWidth_(model->imageBlendingStuff()->options().autoBlueWidthF_)
{
    editsOnlyMasks_ = true;
    // Copied, so the caller's rectangle need not outlive the constructor.
    if (rect)
        rect_ = *rect;
}

bool PxCmdAutoFill::prepare()
{
    if (!PxSessionCommand::prepare())
        return false;
    // `inPatch_` remembers the target even when the patch is deleted while the command waits:
    // `patchState_` is then null, `session_` stays null and the fill is skipped, not spread over
    // the whole image.
    if (!inPatch_)
        session_ = rootSession_;
    else if (patchState_)
        session_ =
            patchState_->analysedHandle() ? patchState_->analysedHandle() : patchState_->sessionHandle();
    selectingSession_ = session_;
    return session_ != nullptr;
}

void PxCmdAutoFill::execute()
{
    if (!beginEdit(session_, true) ||
        !succeeds(PxAutoFill(session_, statusImage_, rect_ ? &*rect_ : nullptr, mode_, blendBandWidth_,
                             commandProgressCallback, nullptr)))
        return;
    // A patch's fill reaches the image only with the push, which tells no rectangle.
    if (session_ == rootSession_)
        addPublishedChange();
    else
        addPatchChange(session_);
    commitEdit(session_, true);
}
