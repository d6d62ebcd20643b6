#include "document/commands/PxCmdDespeckleSelection.h"

#include "document/DocumentHost.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"

#include <algorithm>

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
    constexpr PxPixelStatus classes[] = {PxStForeground, PxStBackground, PxStComplex};
    // Two calls a class, each of which reports from 0 to 100.
    const int calls = 2 * static_cast<int>(std::ranges::count_if(
                              classes, [this](PxPixelStatus status) { return (statusMask_ & status) != 0; }));
    int call = 0;
    for (const PxPixelStatus status : classes) {
        if (!(statusMask_ & status))
            continue;
        ProgressShare selecting = ProgressShare::part(call++, calls);
        ProgressShare cleaning = ProgressShare::part(call++, calls);
        if (!(selectAll(status, selecting) && despeckle(rootSession_, cleaning)))
            return;
    }
}

// A patch cleans its own copy, which the image takes, as a step of its own, only when a hole was filled.
void PxCmdDespeckleSelection::cleanLatestSelection()
{
    ProgressShare whole;
    if (!beginEdit(session_, true) || !despeckle(session_, whole))
        return;
    commitEdit(session_, true);
}

bool PxCmdDespeckleSelection::selectAll(PxPixelStatus status, ProgressShare& share)
{
    const PxSelection everywhere = wholeImage();
    return succeeds(PxSelect(rootSession_, statusImage_, &everywhere, status, status, PxSelectExact, 0,
                             sharedProgressCallback, &share));
}

// What the image's clean fills is all that the finishing step reads again; a clean that filled nothing is
// no work to save.
bool PxCmdDespeckleSelection::despeckle(PxSession* session, ProgressShare& share)
{
    if (!succeeds(PxDespeckleSelection(session, statusImage_, strength_, sharedProgressCallback, &share)))
        return false;
    session == rootSession_ ? addPublishedChange() : addPatchChange(session);
    return true;
}
