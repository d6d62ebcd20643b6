#include "document/commands/PxCmdDespeckleSelection.h"

#include "document/DocumentHost.h"
#include "document/PelluxThread.h"

PxCmdDespeckleSelection::PxCmdDespeckleSelection(WkModel* model, unsigned statusMask)
    : PxSessionCommand(model, tr("Cleaning...")), statusMask_(statusMask),
      strength_(static_cast<std::uint8_t>(DocumentHost::current().cleanStrength()))
{}

void PxCmdDespeckleSelection::execute()
{
    if (!succeeds(PxClearRedo(rootSession_)))
        return;
    if (statusMask_ == LatestSelection) {
        despeckle();
        return;
    }
    for (const PxPixelStatus status : {PxStForeground, PxStBackground, PxStComplex}) {
        if ((statusMask_ & status) && !(selectAll(status) && despeckle()))
            return;
    }
}

bool PxCmdDespeckleSelection::selectAll(PxPixelStatus status)
{
    const PxSelection everywhere = wholeImage();
    return succeeds(PxSelect(rootSession_, statusImage_, &everywhere, status, status, PxSelectExact, 0,
                             commandProgressCallback, nullptr));
}

bool PxCmdDespeckleSelection::despeckle()
{
    return succeeds(
        PxDespeckleSelection(rootSession_, statusImage_, strength_, commandProgressCallback, nullptr));
}
