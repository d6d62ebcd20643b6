#include "document/commands/PxCmdSelect.h"

#include "document/DocumentHost.h"
#include "document/ForcedEdge.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/commands/RevertClearing.h"
#include "document/overlay/WkStatusArray.h"
#include "document/shapes/PixelState.h"
#include "document/shapes/WkBrushing.h"
#include "image/ImageDescriptors.h"

#include <QScopeGuard>

#include <utility>

PxCmdSelect::PxCmdSelect(WkModel* model, QString text, unsigned changeable, unsigned newStatus,
                         int bySegments)
    : PxSessionCommand(model, std::move(text)), changeable_(static_cast<PxPixelStatus>(changeable)),
      newStatus_(static_cast<PxPixelStatus>(newStatus)), bySegments_(bySegments),
      tolerance_(static_cast<float>(DocumentHost::current().brushStrength()))
{
    // The marks of patches and forced edges have to match those objects, whatever the user cancels.
    if (changesQualifier())
        setMustComplete();
}

PxCmdSelect::PxCmdSelect(WkModel* model, WkRegion* patch, unsigned changeable, unsigned newStatus,
                         bool bySegments)
    : PxCmdSelect(model, tr("Making Selection..."), changeable, newStatus, bySegments)
{
    // An erase of a class, in a patch or everywhere, that found nothing to erase is no work to save.
    editsOnlyMasks_ = !changesQualifier();
    isWholeImage_ = !patch;
    if (patch) {
        inPatch_ = true;
        patchState_ = &patch->segmentationStuff();
        mask_ = sharedMaskOf(*patch);
    }
}

PxCmdSelect::PxCmdSelect(WkModel* model, WkBrushing* stroke, unsigned changeable, unsigned newStatus,
                         int bySegments, bool noAutoComplex)
    : PxCmdSelect(model, tr("Brushing..."), changeable, newStatus, bySegments)
{
    stroke_.reset(stroke);
    editsOnlyMasks_ = true;
    // The maker shares the painted bits, which a stroke that paints on afterwards copies for itself.
    const Brushing& painted = stroke->brushing();
    if (const QImage* made = painted.pixelState().mask())
        mask_ = *made;
    else
        maskMaker_ = painted.pxSelectionMaker(QPen(Qt::NoPen), QBrush(Qt::color1));
    autoComplex_ = !noAutoComplex;
    blendBandWidth_ = model->currentBlendingStuff()->options().autoBlueWidthF_;
    if (WkRegion* patch = model->activeRegion()) {
        inPatch_ = true;
        patchState_ = &patch->segmentationStuff();
    }
}

PxCmdSelect::PxCmdSelect(WkModel* model, ForcedEdge* edge)
    : PxCmdSelect(model, tr("Creating Forced Edge..."), PxStUnassigned, PxStForcedEdge, PxSelectExact)
{
    edge_ = edge;
    isStamp_ = true;
    if (const QImage* line = edge->polygon().pixelState().mask())
        mask_ = *line;
    else
        maskMaker_ = edge->selectionMaker();
}

PxCmdSelect::~PxCmdSelect() = default;

bool PxCmdSelect::prepare()
{
    if (!PxSessionCommand::prepare())
        return false;
    if ((!isWholeImage_ && mask_.isNull() && !maskMaker_) || (isStamp_ && !edge_))
        return false;
    // The marks go with objects that have gone already, whatever became of the clearing of the masks.
    if (revert_ && revert_->leftUndone && !changesQualifier())
        return false;

    selectingSession_ = session_ = chooseSession();
    autoComplex_ = autoComplex_ && meetsOppositeMask();
    return session_ != nullptr;
}

PxSession* PxCmdSelect::chooseSession() const
{
    if (!inPatch_)
        return rootSession_;
    if (!patchState_)
        return nullptr;

    const bool followsOwnEdges = stroke_ && bySegments_ != PxSelectExact && patchState_->isChecked();
    if (!followsOwnEdges)
        return patchState_->sessionHandle();
    if (!patchState_->isAnalysed()) {
        DocumentHost::current().setTipHtml(tr("Use the <b>Apply</b> button to analyze the patch"));
        return nullptr;
    }
    return patchState_->analysedHandle();
}

bool PxCmdSelect::changesQualifier() const
{
    return (newStatus_ & PxStQualifiers) || changeable_ == PxStProtected || changeable_ == PxStForcedEdge;
}

bool PxCmdSelect::clearsEveryMark() const
{
    return isWholeImage_ && newStatus_ == PxStUnassigned &&
           (changeable_ == PxStProtected || changeable_ == PxStForcedEdge);
}

bool PxCmdSelect::opensAction() const
{
    return newStatus_ != changeable_ && !isStamp_ && newStatus_ != PxStProtected &&
           changeable_ != PxStProtected;
}

bool PxCmdSelect::meetsOppositeMask() const
{
    const PxPixelStatus present = model()->statusArray()->statusesPresent();
    return (newStatus_ == PxStForeground && (present & PxStBackground)) ||
           (newStatus_ == PxStBackground && (present & PxStForeground));
}

void PxCmdSelect::execute()
{
    if (maskMaker_ && !makeMask())
        return;
    // The engine keeps nothing of a mask made here, and its memory goes back here too.
    const auto dropMadeMask = qScopeGuard([this] {
        if (maskMaker_)
            mask_ = QImage();
    });
    if (!beginEdit(session_, opensAction()))
        return;

    // A patch's edits reach the image only with the push, which tells no rectangle.
    const bool inRoot = session_ == rootSession_;
    const PxSelection selection = isWholeImage_ ? wholeImage() : rawImageView(mask_);
    if (!succeeds(PxSelect(session_, statusImage_, &selection, newStatus_, changeable_, bySegments_,
                           tolerance_, commandProgressCallback, nullptr)))
        return;
    const auto noteChange = [&] { inRoot ? addPublishedChange() : addPatchChange(session_); };
    noteChange();

    const bool hasEdges = session_->analysed || rootSession_->analysed;
    if (autoComplex_ && hasEdges &&
        !succeeds(PxAutoComplex(session_, statusImage_, blendBandWidth_, commandProgressCallback, nullptr)))
        return;
    if (autoComplex_ && hasEdges)
        noteChange();
    commitEdit(session_, opensAction());
}

bool PxCmdSelect::makeMask()
{
    PixelState::Made made = PixelState::make(maskMaker_);
    mask_ = std::move(made.mask);
    maskFoundNoRoom_ = made.foundNoRoom;
    ranNothing_ = mask_.isNull();
    return !ranNothing_;
}

void PxCmdSelect::discarded()
{
    if (edge_)
        edge_->stampWithdrawn();
    if (revert_)
        revert_->leftUndone = true;
}

bool PxCmdSelect::takesRefusal(bool forWantOfFiles)
{
    // The revert tells what stays, once, however many of its clearings were refused.
    if (!revert_ || !revert_->whenDone)
        return false;
    if (!revert_->refusedForWantOfFiles)
        revert_->refusedForWantOfFiles = forWantOfFiles;
    return true;
}

void PxCmdSelect::finish()
{
    // One that ran to its end, however little it found to clear, has the cut-out reverted behind it.
    if (revert_ && (!wasExecuted() || result_ != PxOk)) {
        if (!revert_->leftUndone)
            revert_->leftUndoneForWant = result_ != PxCancelled;
        revert_->leftUndone = true;
    }
    if (result_ == PxNotAnalysed && sessionGoesOn()) {
        DocumentHost::current().setTipPlainText(
            tr("Brushing failed because no segmentation was available. "
               "Apply some Edge Detection options to create a segmentation"));
    }
    // Refused a thread, or skipped behind a clearing of a revert that was: the marks that were to go may
    // be of objects that have gone.
    if (clearsEveryMark() && !wasExecuted() && (foundNoThread() || revert_)) {
        if (changeable_ == PxStProtected)
            model()->oweProtections();
        else
            model()->oweForcedEdges();
    }
    if (edge_) {
        edge_->dropSelection();
        // Stamped again by the next that needs the stamps.
        if (maskFoundNoRoom_ || result_ == PxOutOfMemory || !wasExecuted())
            edge_->stampFoundNoRoom();
    }
    PxSessionCommand::finish();
    if (result_ == PxNotAnalysed)
        setFailure({}); // The tip has told it.
}
