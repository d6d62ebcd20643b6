#include "document/shapes/WkBrushing.h"

#include "document/WkModel.h"

WkBrushing::WkBrushing(const QColor& colour) : brushing_(colour)
{
    WkModel::theModel()->addBrushing(this);
}

WkBrushing::~WkBrushing()
{
    WkModel::theModel()->removeBrushing(this);
}
