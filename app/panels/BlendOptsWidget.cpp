#include "panels/BlendOptsWidget.h"

#include "document/BlendingStuff.h"
#include "document/WkModel.h"

#include <QBoxLayout>

BlendOptsWidget::BlendOptsWidget(bool persist) : persistence_(persist)
{
    setAttribute(Qt::WA_StyledBackground);
}

void BlendOptsWidget::buildAndLoad()
{
    if (layout())
        return;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins({});
    build(column);

    if (persistence_.isOn())
        store(&currentOptions());
    else
        load(&currentOptions());
}

BlendOpts& BlendOptsWidget::currentOptions()
{
    return WkModel::theModel()->currentBlendingStuff()->options();
}
