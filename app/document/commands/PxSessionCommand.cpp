#include "document/commands/PxSessionCommand.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/overlay/WkStatusArray.h"

#include <utility>

bool PxSessionCommand::prepare()
{
    rootSession_ = model()->rootSession();
    statusImage_ = model()->engineStatusImage();
    if (!rootSession_ || !statusImage_)
        return false;
    if (maskFoundNoRoom_)
        return failForLackOfRoom();
    return true;
}

void PxSessionCommand::finish()
{
    if (ranNothing_ && maskFoundNoRoom_)
        failForLackOfRoom();
    if (ran())
        model()->setLatestSelectionSession(result_ == PxOk ? selectingSession_ : nullptr);
    PelluxThread* queue = PelluxThread::instance();
    if (queue && leftMasksAsTheyWere())
        queue->voidModification(*this);
    if (mayGoUndone())
        tellShortageOrCheck(result_, text());
    else
        checkResult(result_, text());
    // What it was refused was of masks that have gone since.
    if (ran() && !sessionGoesOn())
        setFailure({});
    // A preview shows the cut-out of the masks as they were; after an edit, an undo or a redo the document
    // no longer holds them. What is refused or cancelled leaves them as they were.
    if (ran() && result_ == PxOk && publishedChange_) {
        // As a stroke over its own mask does.
        if (!model()->statusArray()->refreshFromEngine(*publishedChange_) &&
            (editsOnlyMasks_ || movesOnlyMasks_) && queue)
            queue->voidModification(*this);
        model()->signalDirtyStatuses(*publishedChange_);
        return;
    }
    model()->statusArray()->refreshFromEngine(std::move(wholeSnapshot_));
    model()->signalDirtyImage(result_ == PxOk ? PatchPreviewWanted::Drop : PatchPreviewWanted::Keep);
}

bool PxSessionCommand::sessionGoesOn() const
{
    return rootSession_ && rootSession_ == model()->rootSession();
}

bool PxSessionCommand::leftMasksAsTheyWere() const
{
    if (!editsOnlyMasks_)
        return false;
    if (!ran())
        return true;
    // A cancel or a lack of memory rolls back the action that the edit opened, which holds all its steps; an
    // edit refused, as for want of edges or of anything to fill with, did nothing. A patch's push may have
    // reached the image in part; a patch's edit that changed nothing there is not pushed.
    const bool takenBack = result_ == PxCancelled || result_ == PxOutOfMemory || result_ == PxNotAnalysed ||
                           result_ == PxRefused;
    const bool keptInPatch = result_ == PxOk && editedPatch_;
    return (takenBack || keptInPatch) && !pushed_ && failureTakesBackAll();
}

void PxSessionCommand::addPublishedChange()
{
    const QRect change(rootSession_->changedX, rootSession_->changedY, rootSession_->changedWidth,
                       rootSession_->changedHeight);
    publishedChange_ = publishedChange_.value_or(QRect()) | change;
}

PxSelection PxSessionCommand::wholeImage() const
{
    return {rootSession_->x, rootSession_->y, rootSession_->width, rootSession_->height, 0,
            PxPixelByte,     nullptr};
}

bool PxSessionCommand::beginEdit(PxSession* session, bool ownAction)
{
    if (session != rootSession_) {
        editedPatch_ = true;
        return succeeds(PxPullSubSessionStatus(session, statusImage_));
    }
    return !ownAction || succeeds(PxClearRedo(rootSession_));
}

// A patch edits a copy. The image's action is opened only now, so that a cancelled edit, or one that changed
// nothing, leaves no empty one.
void PxSessionCommand::commitEdit(PxSession* session, bool ownAction)
{
    if (session != rootSession_ && patchChanged_ && (!ownAction || succeeds(PxClearRedo(rootSession_)))) {
        pushed_ = true;
        result_ = PxPushSubSessionStatus(session, statusImage_);
    }
}

QImage PxSessionCommand::sharedMaskOf(WkRegion& patch)
{
    // Rasterised before the patch is asked whether that found room.
    const QImage* mask = patch.maskImage();
    maskFoundNoRoom_ = maskFoundNoRoom_ || patch.maskFoundNoRoom();
    return mask ? *mask : QImage();
}
