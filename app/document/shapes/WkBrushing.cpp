#include "document/shapes/WkBrushing.h"

#include "document/WkModel.h"

WkBrushing::WkBrushing(const QColor& colour) : brushing_(colour)
{
    WkModel* model = WkModel::theModel();
    model->addBrushing(this);
    // A size key pressed as the button is held; the brush outline follows it the same way.
    connect(model, &WkModel::cursorChanged, this, [this] { brushing_.followBrushSize(); });
}

WkBrushing::~WkBrushing()
{
    WkModel::theModel()->removeBrushing(this);
}
