#include "document/commands/PxCmdSetStatus.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/overlay/WkStatusArray.h"
#include "image/ImageDescriptors.h"

#include <memory>
#include <utility>

// Shared until the worker copies it: the document only reads its own meanwhile.
PxCmdSetStatus::PxCmdSetStatus(WkModel* model, const QImage& statuses)
    : PxSessionCommand(model, tr("Setting Status Image...")), statuses_(statuses)
{}

// On the worker: a copy of the whole map of a large picture held the window still for a fifth of a second.
bool PxCmdSetStatus::takeOwnCopy()
{
    const QImage stored = std::exchange(statuses_, QImage());
    statuses_ = stored.copy();
    return !statuses_.isNull() || stored.isNull();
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

bool PxCmdSetStatus::prepare()
{
    // Owed, and the masks that it was to restore have gone with their session, or given way to others.
    if (owed_ && !model()->statusArray()->restores(statuses_))
        return false;
    return PxSessionCommand::prepare();
}

bool PxCmdSetStatus::mayBeOwed() const
{
    return model()->statusArray()->restores(statuses_);
}

// Reading a document is no edit: undo must not take its masks away.
void PxCmdSetStatus::execute()
{
    if (!takeOwnCopy()) {
        // Told as the engine's own lack of memory is: it stops, and a save stores the masks as read.
        result_ = PxOutOfMemory;
        return;
    }
    takeMarksFromEngine();
    const PxSelection statuses = rawImageView(statuses_);
    if (succeeds(PxSetStatus(rootSession_, statusImage_, &statuses, commandProgressCallback, nullptr)))
        result_ = PxClearUndoRedo(rootSession_);
    // The masks as the document will show them, copied here into the stored ones, which the engine has
    // taken: on the window's thread a copy of the whole map of a large picture would hold it still.
    if (result_ == PxOk)
        wholeSnapshot_ = takeStatusSnapshot(*statusImage_, std::exchange(statuses_, QImage()));
}

void PxCmdSetStatus::finish()
{
    // Without a thread the masks go on being restored, and a save stores them as read meanwhile.
    if (foundNoThread() && mayBeOwed()) {
        auto again = std::make_unique<PxCmdSetStatus>(model(), statuses_);
        again->owed_ = true;
        PelluxThread::instance()->oweCommand(std::move(again));
        return;
    }
    if (result_ == PxOk && model()->isSessionWanted())
        model()->projectMasksRestored();
    PxSessionCommand::finish();
}
