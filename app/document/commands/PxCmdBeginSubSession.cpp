#include "document/commands/PxCmdBeginSubSession.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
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
    const PxSelection* selection = patch_->pxSelection();
    if (!selection) {
        qWarning("PxCmdBeginSubSession::prepare: No PxSelection!");
        maskFoundNoRoom_ = patch_->maskFoundNoRoom();
        return false;
    }
    selection_ = *selection;
    return true;
}

void PxCmdBeginSubSession::execute()
{
    contextBefore_ = contextStateOf(parent_);
    subSession_ = PxBeginSubSession(parent_, &selection_, false, nullptr, commandProgressCallback, nullptr);
    if (!subSession_)
        contextAfter_ = contextStateOf(parent_);
}

void PxCmdBeginSubSession::finish()
{
    if (wasExecuted() && !subSession_)
        checkBeginning(contextBefore_, contextAfter_);

    // Without a root session the resolution is changing, and the patch gets its turn in the next one.
    if (!patch_ || !parent_)
        return;

    patch_->segmentationStuff().setSessionSegmentation(subSession_);
    if (subSession_) {
        patch_->subSessionBegun(subSession_);
        return;
    }
    qDebug("Failed to create subsession");
    if (!model()->hasArrowTarget(patch_))
        return;
    model()->removeRegion(patch_);
    // Unprepared, it had no pixel to give the engine.
    if (wasExecuted())
        setFailure(
            tr("The patch was removed because %1 could not begin working on it.").arg(ProductStrings::name));
    else if (maskFoundNoRoom_)
        setFailure(tr("The patch was removed because there was not enough memory for it."));
    else
        setFailure(tr("The patch was removed because it does not cover any pixel of the picture."));
}
