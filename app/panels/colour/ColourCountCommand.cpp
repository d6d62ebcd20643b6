#include "panels/colour/ColourCountCommand.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"

#include <new>
#include <utility>

ColourCountCommand::ColourCountCommand(ColourMap& map, Request request)
    : PelluxCommand(WkModel::theModel(), tr("Counting Colors...")), map_(&map), request_(std::move(request))
{}

bool ColourCountCommand::isCancellable() const
{
    const PelluxThread* queue = PelluxThread::instance();
    return queue && queue->currentCommand() == this;
}

void ColourCountCommand::execute()
{
    const PelluxThread& queue = *PelluxThread::instance();
    const auto cancelled = [&] { return queue.isCancelling(); };
    const auto stopped = [&] { return abandoned_.load(std::memory_order_relaxed) || cancelled(); };
    try {
        cells_ =
            countColours(request_.pixels, request_.horizontal, request_.vertical, request_.bitShift, stopped);
    } catch (const std::bad_alloc&) {
        // Left to the finishing step, which counts as the window's thread did before.
        cells_.reset();
    }
    cancelled_ = !abandoned_ && cancelled();
    if (stopped())
        cells_.reset();
}

void ColourCountCommand::finish()
{
    if (!map_)
        return;
    // Counted here, it would hold the window still over a large picture: the map says that it is not.
    if ((cancelled_ || foundNoThread()) && !abandoned_) {
        map_->countCancelled(request_.generation);
        return;
    }
    if (!cells_ && !abandoned_)
        cells_ = countColours(request_.pixels, request_.horizontal, request_.vertical, request_.bitShift);
    map_->takeCount(request_.generation, abandoned_ ? std::nullopt : std::move(cells_));
}

void ColourCountCommand::discarded()
{
    if (map_)
        map_->takeCount(request_.generation, std::nullopt);
}
