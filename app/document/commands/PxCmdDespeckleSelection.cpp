#include "document/commands/PxCmdDespeckleSelection.h"

#include "document/DocumentHost.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"

PxCmdDespeckleSelection::PxCmdDespeckleSelection(WkModel* model, unsigned statusMask)
    : PxSessionCommand(model, tr("Cleaning...")), statusMask_(statusMask),
      strength_(static_cast<std::uint8_t>(DocumentHost::current().cleanStrength()))
{
    editsOnlyMasks_ = true;
}

bool PxCmdDespeckleSelection::prepare()
{
    if (!PxSessionCommand::prepare())
        return false;
    session_ = statusMask_ == LatestSelection ? model()->latestSelectionSession() : rootSession_;
    selectingSession_ = session_;
    return session_ && isLive(session_);
}

bool PxCmdDespeckleSelection::isLive(const PxSession* session) const
{
    if (session == rootSession_)
        return true;
    for (const WkRegion* patch : model()->regions()) {
        const SegmentationStuff& state = patch->segmentationStuff();
        if (session == state.sessionHandle() || session == state.analysedHandle())
            return true;
    }
    return false;
}

void PxCmdDespeckleSelection::execute()
{
    if (statusMask_ == LatestSelection) {
        cleanLatestSelection();
        return;
    }
    if (!succeeds(PxClearRedo(rootSession_)))
        return;
    for (const PxPixelStatus status : {PxStForeground, PxStBackground, PxStComplex}) {
        if ((statusMask_ & status) && !(selectAll(status) && despeckle(rootSession_)))
            return;
    }
}

// A patch cleans its own copy, which the image takes, as a step of its own, only when a hole was filled.
void PxCmdDespeckleSelection::cleanLatestSelection()
{
    if (!beginEdit(session_, true) || !despeckle(session_))
        return;
    const bool filled = session_->changedWidth != 0;
    if (session_ != rootSession_ && filled)
        commitEdit(session_, true);
}

bool PxCmdDespeckleSelection::selectAll(PxPixelStatus status)
{
    const PxSelection everywhere = wholeImage();
    return succeeds(PxSelect(rootSession_, statusImage_, &everywhere, status, status, PxSelectExact, 0,
                             commandProgressCallback, nullptr));
}

bool PxCmdDespeckleSelection::despeckle(PxSession* session)
{
    return succeeds(PxDespeckleSelection(session, statusImage_, strength_, commandProgressCallback, nullptr));
}
