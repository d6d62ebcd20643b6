#include "document/commands/PxCmdReleaseAnalysis.h"

#include "document/SegmentationStuff.h"
#include "document/WkModel.h"

PxCmdReleaseAnalysis::PxCmdReleaseAnalysis(WkModel* model, SegmentationStuff* state)
    : PelluxCommand(model, tr("Releasing Edges...")), state_(state)
{}

bool PxCmdReleaseAnalysis::prepare()
{
    session_ = state_ ? state_->analysedHandle() : nullptr;
    return session_ != nullptr;
}

void PxCmdReleaseAnalysis::finish()
{
    checkResult(result_, text());
    // As after an analysis that ran short of memory: the next stroke that follows edges finds them again.
    if (!state_ || state_->analysedHandle() != session_ || result_ != PxOk)
        return;
    state_->setAwaitsAnotherTry();
    state_->refreshEdges();
    emit model()->smegChanged();
}
