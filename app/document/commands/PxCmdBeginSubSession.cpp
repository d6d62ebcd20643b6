#include "document/commands/PxCmdBeginSubSession.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "image/ImageDescriptors.h"
#include "support/ProductStrings.h"

#include <QDebug>

PxCmdBeginSubSession::PxCmdBeginSubSession(WkModel* model, WkRegion* patch, QObject* owned)
    : PelluxCommand(model, tr("Beginning Sub-Session...")), patch_(patch), owned_(owned)
{}

bool PxCmdBeginSubSession::prepare()
{
    if (!patch_)
        return false;
    parent_ = model()->rootSession();
    if (!parent_) {
        qWarning("PxCmdBeginSubSession::prepare: No PxSession!");
        return false;
    }
    if (const PxSelection* selection = patch_->shape()->pixelState().selection())
        selection_ = *selection;
    else
        maskMaker_ = patch_->shape()->pxSelectionMaker(QPen(Qt::NoPen), QBrush(Qt::color1));
    return true;
}

// Also for a command that the queue refused, and one dropped as the run ends.
PxCmdBeginSubSession::~PxCmdBeginSubSession()
{
    if (patch_ && !pendingEnded_)
        patch_->maskNoLongerPending(WkRegion::Announcement::Quiet);
}

void PxCmdBeginSubSession::execute()
{
    if (maskMaker_) {
        made_ = PixelState::make(maskMaker_);
        if (made_.mask.isNull())
            return;
        selection_ = rawImageView(made_.mask);
    }
    contextBefore_ = contextStateOf(parent_);
    subSession_ = PxBeginSubSession(parent_, &selection_, false, nullptr, commandProgressCallback, nullptr);
    if (!subSession_)
        contextAfter_ = contextStateOf(parent_);
}

void PxCmdBeginSubSession::finish()
{
    const bool hadNoMask = maskMaker_ && made_.mask.isNull();
    if (hadNoMask)
        maskFoundNoRoom_ = made_.foundNoRoom;
    else if (wasExecuted() && !subSession_)
        checkBeginning(contextBefore_, contextAfter_);

    // Without a root session the resolution is changing, and the patch gets its turn in the next one.
    if (!patch_ || !parent_)
        return;
    // Refused a thread, the engine has not seen the patch, and ends for want of it: the patch stays for the
    // project that the user is then advised to save.
    if (!wasExecuted())
        return;

    // The session reads the mask for as long as it lives; one that failed leaves the mask for another try.
    if (maskMaker_)
        patch_->shape()->pixelState().take(std::move(made_));
    pendingEnded_ = true;
    patch_->maskNoLongerPending(WkRegion::Announcement::Told);
    patch_->segmentationStuff().setSessionSegmentation(subSession_);
    if (subSession_) {
        patch_->subSessionBegun(subSession_);
        return;
    }
    qDebug("Failed to create subsession");
    // Its session has ended since, and the next one begins the patch's afresh.
    if (!model()->hasArrowTarget(patch_) || parent_ != model()->rootSession())
        return;
    // The patch goes as it came, and leaves the document as it was.
    PelluxThread* queue = PelluxThread::instance();
    const unsigned beforeRemoval = queue->numCmdsSubmitted();
    model()->removeRegion(patch_);
    queue->voidModification(*this);
    queue->voidModificationsSince(beforeRemoval);
    if (!hadNoMask) {
        setFailure(
            tr("The patch was removed because %1 could not begin working on it.").arg(ProductStrings::name));
    } else if (maskFoundNoRoom_) {
        noteShortage();
        setFailure(tr("The patch was removed because there was not enough memory for it."));
    } else {
        setFailure(tr("The patch was removed because it does not cover any pixel of the picture."));
    }
}
