#include "panels/BlendOptsWidget.h"

#include "document/BlendingStuff.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"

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

BlendOptsWidget::UserEdit::UserEdit() : before_(everyOptions()) {}

// A preview was rendered with the options as they were.
BlendOptsWidget::UserEdit::~UserEdit()
{
    if (everyOptions() == before_)
        return;
    WkModel* model = WkModel::theModel();
    model->countSettingChange();
    model->signalDirtyImage(PatchPreviewWanted::Drop);
}

// A patch that follows the image's ratio changes with it, so one change may reach many records.
QVariantList BlendOptsWidget::UserEdit::everyOptions()
{
    const WkModel* model = WkModel::theModel();
    QVariantList options{model->imageBlendingStuff()->optionsToVariant()};
    for (const WkRegion* patch : model->regions())
        options.append(patch->blendingStuff().optionsToVariant());
    return options;
}
