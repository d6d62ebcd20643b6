#include "document/commands/PxCmdSetStatus.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "image/ImageDescriptors.h"

PxCmdSetStatus::PxCmdSetStatus(WkModel* model, const QImage& statuses)
    : PxSessionCommand(model, tr("Setting Status Image...")), statuses_(statuses.copy())
{}

void PxCmdSetStatus::execute()
{
    const PxSelection statuses = rawImageView(statuses_);
    result_ = PxSetStatus(rootSession_, statusImage_, &statuses, commandProgressCallback, nullptr);
}

void PxCmdSetStatus::finish()
{
    if (result_ == PxOk && model()->isSessionWanted())
        model()->projectMasksRestored();
    PxSessionCommand::finish();
}
