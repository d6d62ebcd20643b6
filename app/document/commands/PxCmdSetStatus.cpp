#include "document/commands/PxCmdSetStatus.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "image/ImageDescriptors.h"

PxCmdSetStatus::PxCmdSetStatus(WkModel* model, const QImage& statuses)
    : PxSessionCommand(model, tr("Setting Status Image...")), statuses_(statuses.copy()),
      foundNoRoom_(statuses_.isNull() && !statuses.isNull())
{}

bool PxCmdSetStatus::prepare()
{
    if (!PxSessionCommand::prepare())
        return false;
    if (foundNoRoom_) {
        // Told as the engine's own lack of memory would be: it stops, and a save stores the masks as read.
        result_ = PxOutOfMemory;
        return false;
    }
    return true;
}

// On the worker, where the engine's buffer holds still while the command runs: a pass over every working
// pixel of a large picture would stop the window for half a second. Outside pixels stay as they are, for the
// engine skips them.
void PxCmdSetStatus::takeMarksFromEngine()
{
    const PxImage& engine = *statusImage_;
    const QPoint offset = statuses_.offset();
    for (int y = 0; y < statuses_.height(); ++y) {
        const int row = y + offset.y();
        if (row < 0 || row >= engine.height)
            continue;
        const auto* marks =
            static_cast<const uchar*>(engine.data) + static_cast<qsizetype>(row) * engine.rowBytes;
        uchar* stored = statuses_.scanLine(y);
        for (int x = 0; x < statuses_.width(); ++x) {
            const int column = x + offset.x();
            if (column >= 0 && column < engine.width && (stored[x] & PxStClasses) != 0)
                stored[x] = (stored[x] & PxStClasses) | (marks[column] & PxStQualifiers);
        }
    }
}

// Reading a document is no edit: undo must not take its masks away.
void PxCmdSetStatus::execute()
{
    takeMarksFromEngine();
    const PxSelection statuses = rawImageView(statuses_);
    if (succeeds(PxSetStatus(rootSession_, statusImage_, &statuses, commandProgressCallback, nullptr)))
        result_ = PxClearUndoRedo(rootSession_);
}

void PxCmdSetStatus::finish()
{
    if (result_ == PxOk && model()->isSessionWanted())
        model()->projectMasksRestored();
    PxSessionCommand::finish();
}
