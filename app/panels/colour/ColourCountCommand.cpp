#include "panels/colour/ColourCountCommand.h"

#include "document/WkModel.h"

#include <new>
#include <utility>

ColourCountCommand::ColourCountCommand(ColourMap& map, Request request)
    : PelluxCommand(WkModel::theModel(), tr("Counting Colors...")), map_(&map), request_(std::move(request))
{}

void ColourCountCommand::execute()
{
    const auto stopped = [this] { return abandoned_.load(std::memory_order_relaxed); };
    try {
        cells_ =
            countColours(request_.pixels, request_.horizontal, request_.vertical, request_.bitShift, stopped);
    } catch (const std::bad_alloc&) {
        // Left to the finishing step, which counts as the window's thread did before.
        cells_.reset();
    }
    if (stopped())
        cells_.reset();
}

void ColourCountCommand::finish()
{
    if (!map_)
        return;
    if (!cells_ && !abandoned_)
        cells_ = countColours(request_.pixels, request_.horizontal, request_.vertical, request_.bitShift);
    map_->takeCount(request_.generation, abandoned_ ? std::nullopt : std::move(cells_));
}

void ColourCountCommand::discarded()
{
    if (map_)
        map_->takeCount(request_.generation, std::nullopt);
}
