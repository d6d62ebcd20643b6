#include "panels/colour/ColourCountCommand.h"

#include "document/WkModel.h"

#include <utility>

ColourCountCommand::ColourCountCommand(ColourMap& map, Request request)
    : PelluxCommand(WkModel::theModel(), tr("Counting Colors...")), map_(&map), request_(std::move(request))
{}

void ColourCountCommand::execute()
{
    cells_ = countColours(request_.pixels, request_.horizontal, request_.vertical, request_.bitShift);
}

void ColourCountCommand::finish()
{
    if (!map_)
        return;
    if (!wasExecuted())
        execute();
    map_->takeCount(request_.generation, std::move(cells_));
}

void ColourCountCommand::discarded()
{
    if (map_)
        map_->takeCount(request_.generation, std::nullopt);
}
