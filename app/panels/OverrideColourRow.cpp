/*
 * Ties a check box, an edit button and a pipette to one colour object, which it watches but does
 * not own. Until show() supplies a colour, and after that colour is destroyed, editing and picking
 * do nothing. Choosing a colour ends in colourChosenSlot, which refreshes the icon and checks the
 * box.
 */
#include "panels/OverrideColourRow.h"

#include "support/WkColor.h"
#include "tools/PipetteTool.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QToolBar>

OverrideColourRow::OverrideColourRow(const Texts& texts, QGridLayout& grid, int row)
    : box_(new QCheckBox(texts.use)), editAction_(new QAction(texts.edit, this)),
      pipette_(std::make_unique<PipetteTool>(texts.pipetteName, texts.pick))
{
    box_->setToolTip(texts.use);
    auto* buttons = new QToolBar;
    buttons->addActions({editAction_, pipette_->action()});
    grid.addWidget(box_, row, 0);
    grid.addWidget(buttons, row, 1);

    connect(box_, &QCheckBox::toggled, this, &OverrideColourRow::toggled);
    connect(editAction_, &QAction::triggered, this, &OverrideColourRow::editColourSlot);
    connect(pipette_.get(), &PipetteTool::pipetteToolColourSelected, this,
            &OverrideColourRow::colourPickedSlot);
}

// Defined here because unique_ptr needs the complete PipetteTool to delete it.
OverrideColourRow::~OverrideColourRow() = default;

void OverrideColourRow::show(bool checked, WkColor& colour)
{
    // Otherwise the previous colour could still check the box, and showing the same colour twice
    // would connect it twice.
    if (colour_)
        disconnect(colour_, &WkColor::colorChanged, this, &OverrideColourRow::colourChosenSlot);
    colour_ = &colour;
    connect(colour_, &WkColor::colorChanged, this, &OverrideColourRow::colourChosenSlot);

    editAction_->setIcon(colour.action()->icon());
    box_->setChecked(checked);
}

bool OverrideColourRow::isChecked() const
{
    return box_->isChecked();
}

void OverrideColourRow::editColourSlot()
{
    if (colour_)
        colour_->action()->trigger();
}

void OverrideColourRow::colourPickedSlot(const QColor& colour)
{
    if (!colour_)
        return;
    colour_->setColour(colour);
    colourChosenSlot();
}

void OverrideColourRow::colourChosenSlot()
{
    editAction_->setIcon(colour_->action()->icon());
    box_->setChecked(true);
}
