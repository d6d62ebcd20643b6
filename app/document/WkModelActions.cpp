// What the user can ask of the document from the menus.

#include "document/DocumentHost.h"
#include "document/ForcedEdge.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/commands/PxCmdAutoFill.h"
#include "document/commands/PxCmdDespeckleSelection.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/commands/PxCmdRevertOutput.h"
#include "document/commands/PxCmdSelect.h"
#include "document/commands/RevertClearing.h"
#include "image/OvSourceImage.h"

#include <QAction>
#include <QIcon>
#include <QPointer>

#include <memory>
#include <utility>

namespace {

void submit(PelluxCommand* command)
{
    PelluxThread::instance()->submit(command);
}

/// A forced edge taken out of the document that may yet be put back. The model holds it meanwhile, should it
/// go first; else it goes with the last copy of this.
struct KeptEdge {
    KeptEdge(std::unique_ptr<ForcedEdge> taken, QObject* model) : edge(taken.release())
    {
        if (edge)
            edge->setParent(model);
    }
    ~KeptEdge() { delete edge.data(); }
    KeptEdge(const KeptEdge&) = delete;
    KeptEdge& operator=(const KeptEdge&) = delete;

    QPointer<ForcedEdge> edge;
};

QList<QPointer<ArrowTarget>> guardedTargets(const QList<ArrowTarget*>& targets)
{
    return {targets.begin(), targets.end()};
}

} // namespace

void WkModel::createActions()
{
    const auto add = [this](const QString& text, void (WkModel::*slot)()) {
        auto* action = new QAction(text, this);
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    deleteRegionAction_ = add(tr("Delete Patch"), &WkModel::deleteActiveRegionSlot);
    deleteForcedEdgeAction_ = add(tr("Delete Forced Edge"), &WkModel::deleteActiveForcedEdgeSlot);
    clearMaskAction_ = add(tr("Erase Mask in Patch"), &WkModel::clearMaskInActiveRegionSlot);
    protectAction_ = add(tr("Protect Patch"), &WkModel::protectActiveRegionSlot);
    autoFillKeepAction_ = add(tr("Auto-Fill Patch with &Keep"), &WkModel::autoFillWithKeepSlot);
    autoFillDeleteAction_ = add(tr("Auto-Fill Patch with &Delete"), &WkModel::autoFillWithDeleteSlot);
    previewCutoutAction_ = add(tr("Preview Cut-out in Patch"), &WkModel::testRenderActiveRegionSlot);

    protectAction_->setCheckable(true);
    previewCutoutAction_->setIcon(QIcon(QStringLiteral(":/images/tool_mark_preview.png")));
    connect(this, &WkModel::protectionChanged, this, &WkModel::updatePatchActions);
}

void WkModel::updatePatchActions()
{
    const bool hasPatch = activeRegion_ != nullptr;
    const bool isProtected = hasPatch && activeRegion_->isProtected();
    deleteRegionAction_->setEnabled(hasPatch);
    protectAction_->setEnabled(hasPatch);
    protectAction_->setChecked(isProtected);
    for (QAction* edit : {clearMaskAction_, autoFillKeepAction_, autoFillDeleteAction_})
        edit->setEnabled(hasPatch && !isProtected);
    previewCutoutAction_->setEnabled(hasPatch && activeRegion_->canPreviewCutout());
}

// Two actions on one key would cancel each other.
void WkModel::giveDeleteKeyTo(QAction* action)
{
    for (QAction* candidate : {deleteRegionAction_, deleteForcedEdgeAction_})
        candidate->setShortcut(candidate == action ? QKeySequence(tr("Delete")) : QKeySequence());
}

void WkModel::deleteActiveRegionSlot()
{
    removeRegion(activeRegion_);
}

void WkModel::deleteActiveForcedEdgeSlot()
{
    if (!activeForcedEdge_)
        return;
    // Kept until the engine has begun to clear its marks, and put back where the engine could not.
    const qsizetype index = forcedEdges_.indexOf(activeForcedEdge_);
    const auto kept = std::make_shared<KeptEdge>(takeForcedEdge(activeForcedEdge_), this);
    const PelluxThread::Action action(tr("Delete Forced Edge"), [this, kept, index] {
        if (kept->edge)
            putBackForcedEdge(std::exchange(kept->edge, nullptr), index, true);
    });
    reapplyForcedEdges();
}

void WkModel::clearMaskInActiveRegionSlot()
{
    DocumentHost::current().showWorkspaceTab();
    if (activeRegion_)
        submit(new PxCmdSelect(this, activeRegion_, PxStAssigned, PxStUnassigned, false));
}

void WkModel::protectActiveRegionSlot()
{
    if (activeRegion_)
        activeRegion_->setProtected(!activeRegion_->isProtected());
}

void WkModel::reapplyProtections()
{
    submit(new PxCmdSelect(this, nullptr, PxStProtected, PxStUnassigned, false));
    for (WkRegion* patch : QList(regions_)) {
        if (patch->isProtected())
            patch->submitProtect();
    }
}

void WkModel::oweProtections()
{
    static const char key = 0;
    PelluxThread::instance()->owe(&key, [this] { reapplyProtections(); });
}

void WkModel::oweForcedEdges()
{
    static const char key = 0;
    PelluxThread::instance()->owe(&key, [] { reapplyForcedEdges(); });
}

void WkModel::testRenderActiveRegionSlot()
{
    if (activeRegion_ && activeRegion_->canPreviewCutout())
        activeRegion_->previewCutout();
}

void WkModel::autoFill(WkRegion* patch, PxFillMode mode)
{
    DocumentHost::current().finishDrag();
    resubmitForcedEdges();
    askAgainForEdges();
    if (patch && patch->segmentationStuff().isChecked())
        patch->segmentationStuff().tryAgainIfAwaited();
    submit(new PxCmdAutoFill(this, patch, mode));
}

void WkModel::autoFillWithKeepSlot()
{
    autoFill(activeRegion_, PxFillWithKeep);
}

void WkModel::autoFillWithDeleteSlot()
{
    autoFill(activeRegion_, PxFillWithDelete);
}

void WkModel::autoFillImageSlot()
{
    autoFill(nullptr, PxFillAutomatic);
}

void WkModel::autoFillImageWithKeepSlot()
{
    autoFill(nullptr, PxFillWithKeep);
}

void WkModel::autoFillImageWithDeleteSlot()
{
    autoFill(nullptr, PxFillWithDelete);
}

void WkModel::generateMaskSlot()
{
    DocumentHost::current().showCutoutTab();
    DocumentHost::current().finishDrag();
    resubmitForcedEdges();
    askAgainForEdges();
    submit(new PxCmdGenerateMask(this));
}

void WkModel::cleanStatuses(unsigned statusMask)
{
    submit(new PxCmdDespeckleSelection(this, statusMask));
}

void WkModel::cleanLastSelection()
{
    cleanStatuses(PxCmdDespeckleSelection::LatestSelection);
}

void WkModel::revertImage()
{
    // Copied on the engine's thread, as a cut-out is rendered there: over a large picture the copy held the
    // window still. Here where the engine has gone and would refuse it.
    if (PelluxThread::instance()->isLibraryDead())
        copySourceToOutput();
    else
        submit(new PxCmdRevertOutput(this));
}

void WkModel::revertMasks(RevertScope scope, std::function<void(const RevertClearing&)> whenDone)
{
    // The picture is copied into the cut-out only once the masks are cleared: where a clearing finds no room,
    // the cut-out is still the one that the masks made. The marks go first; the objects that made them, at a
    // Revert All, only once the masks have been cleared.
    const auto clearing = std::make_shared<RevertClearing>();
    clearing->whenDone = std::move(whenDone);
    const auto unassignEverywhere = [&](unsigned changeable) {
        WkRegion* const wholeImage = nullptr;
        auto* command = new PxCmdSelect(this, wholeImage, changeable, PxStUnassigned, false);
        command->clearsFor(clearing);
        submit(command);
    };
    if (scope == RevertScope::MasksAndMarks) {
        unassignEverywhere(PxStForcedEdge);
        unassignEverywhere(PxStProtected);
    }
    unassignEverywhere(PxStAssigned | PxStQualifiers);
    // Where the engine has gone, it refuses this as it refused the clearing.
    submit(new PxCmdRevertOutput(this, clearing));
}

void WkModel::revertAll()
{
    // Taken only once the masks are cleared: a revert left undone would otherwise have lost the objects and
    // kept the masks that they go with. Those drawn meanwhile stay.
    const QList<QPointer<ArrowTarget>> taken(guardedTargets(arrowTargets()));
    revertMasks(RevertScope::MasksAndMarks, [this, taken](const RevertClearing& clearing) {
        const auto stillHere = [&](const QPointer<ArrowTarget>& target) {
            return target && hasArrowTarget(target);
        };
        if (clearing.leftUndone && clearing.leftUndoneForWant) {
            // The marks went ahead of the masks, or were to: they are put again ahead of the next command,
            // which the system may give a thread.
            oweProtections();
            oweForcedEdges();
            // Refused a thread, it is told once, as the system's refusal of Revert All itself.
            DocumentHost::current().reportFailure(
                clearing.refusedForWantOfFiles
                    ? PelluxThread::refusalMessage(*clearing.refusedForWantOfFiles, tr("Revert All")) + ". " +
                          tr("The masks, the patches and the forced edges stay as they were.")
                    : tr("Revert All was not done: the masks, the patches and the forced edges stay as they "
                         "were."));
            return;
        }
        for (const QPointer<ArrowTarget>& target : taken) {
            if (!stillHere(target))
                continue;
            if (ForcedEdge* edge = target->asForcedEdge())
                removeForcedEdge(edge);
            else
                removeRegion(target->asRegion());
        }
    });
}

void WkModel::copySourceToOutput()
{
    if (!segImg_)
        return;
    blendImg_->copyPixels(*segImg_);
    sourceCopiedToOutput(false);
}

void WkModel::sourceCopiedToOutput(bool copied)
{
    if (!segImg_)
        return;
    if (copied)
        blendImg_->pixelsCopiedFrom(*segImg_);
    dropKeptProjectOutput();
    setOutputContent(OutputContent::Picture);
    signalDirtyOutputImageSlot();
}
