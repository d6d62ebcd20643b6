#include "document/commands/PxCmdAnalyseImage.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/commands/PxCmdEndSession.h"
#include "support/MemoryShortage.h"

#include <QDebug>

namespace {

PxAnalysisParameters toEngine(const EdgeFindingParams& params)
{
    return {params.sensitivity, static_cast<unsigned>(params.width), params.contrast, params.texture};
}

} // namespace

PxCmdAnalyseImage::PxCmdAnalyseImage(WkModel* model, WkRegion* patch, SegmentationStuff* state)
    : PelluxCommand(model, patch ? tr("Finding Edges in Patch...") : tr("Finding Edges in Image...")),
      patch_(patch), state_(state), parameters_(toEngine(state->edos().appliedParams()))
{}

bool PxCmdAnalyseImage::prepare()
{
    if (!state_)
        return false;
    session_ = state_->analysedHandle();
    if (!session_ && !prepareSubSession())
        return false;
    state_->clearEdges();
    clearedEdges_ = true;
    return true;
}

bool PxCmdAnalyseImage::prepareSubSession()
{
    parent_ = model()->rootSession();
    const PxSelection* selection = parent_ && patch_ ? patch_->pxSelection() : nullptr;
    if (selection)
        selection_ = *selection;
    return selection != nullptr;
}

void PxCmdAnalyseImage::execute()
{
    if (!session_) {
        contextBefore_ = contextStateOf(parent_);
        newSession_ =
            PxBeginSubSession(parent_, &selection_, true, nullptr, commandProgressCallback, nullptr);
        if (!newSession_) {
            contextAfter_ = contextStateOf(parent_);
            return;
        }
    }
    PxSession* session = session_ ? session_ : newSession_;

    result_ = PxSetAnalysisParameters(session, parameters_);
    if (result_ == PxOk)
        result_ = PxAnalyseImage(session, commandProgressCallback, nullptr);
}

void PxCmdAnalyseImage::finish()
{
    if (wasExecuted() && !session_) {
        qWarning("PxBeginSubSession (for analysis) finished (%p)", static_cast<void*>(newSession_));
        if (!newSession_)
            checkBeginning(contextBefore_, contextAfter_);
    }
    // The engine has put the session back as it was before, and can try again once memory is spare.
    const bool ranShort = result_ == PxOutOfMemory;
    if (!ranShort)
        checkResult(result_, text());
    if (newSession_)
        handOverNewSession();
    if (!state_)
        return;
    // A later analysis, already waiting, is the next try.
    if (const PelluxCommand* pending = state_->pendingAnalysis(); ranShort && (!pending || pending == this)) {
        noteMemoryShortage();
        // The session that it ran on has ended since, and the next one finds its edges afresh.
        if (model()->isSessionWanted()) {
            state_->setAwaitsAnotherTry();
            setFailure(shortageMessage());
        }
    }
    // A cancelled next try leaves the edges to the try after it, as the user was told, and so does one that
    // the system gave no thread.
    const bool refused = clearedEdges_ && !wasExecuted();
    if ((result_ == PxCancelled || refused) && anotherTry_ && leavesEdgesAwaited())
        state_->setAwaitsAnotherTry();

    if (wasExecuted() || (refused && !PelluxThread::instance()->isLibraryDead()))
        state_->refreshEdges();
    if (result_ == PxOk && state_->analysedHandle()) {
        emit model()->smegChanged();
    } else if (state_->pendingAnalysis() == this) {
        // Were there a later analysis, the applied values would be its own.
        state_->edos().forEach(&WkValueB::restoreRemembered);
    }
    if (state_->awaitsAnotherTry())
        emit model()->smegChanged();
}

void PxCmdAnalyseImage::discarded()
{
    if (anotherTry_ && leavesEdgesAwaited()) {
        state_->setAwaitsAnotherTry();
        emit model()->smegChanged();
    }
}

bool PxCmdAnalyseImage::leavesEdgesAwaited() const
{
    // As for one that ran short: a later analysis is the next try, and a session that has ended is followed
    // by one that finds its edges afresh.
    const PelluxCommand* pending = state_ ? state_->pendingAnalysis() : nullptr;
    return state_ && (!pending || pending == this) && model()->isSessionWanted() &&
           !PelluxThread::instance()->isLibraryDead();
}

QString PxCmdAnalyseImage::shortageMessage() const
{
    if (patch_)
        return tr("There was not enough memory to find the edges in the patch. They are looked for again at "
                  "the next stroke in the patch that follows edges, or when you press Apply in the Edge "
                  "Finding options.");
    return tr(
        "There was not enough memory to find the edges in the image. They are looked for again at the "
        "next stroke that follows edges, at Create Cut-Out, or when you press Apply in the Edge Finding "
        "options.");
}

void PxCmdAnalyseImage::handOverNewSession()
{
    if (state_)
        state_->setAnalysedSegmentation(newSession_);
    else
        PelluxThread::instance()->submit(
            new PxCmdEndSession(model(), newSession_, nullptr, nullptr, nullptr));
}
