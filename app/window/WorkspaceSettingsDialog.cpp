/*
 * Shows the store's colours and two options, and settles both when the dialog closes. The two
 * kinds are held differently: the colour buttons belong to the store's own colour objects, which
 * carry a pending change until it is committed or reverted, while the check boxes are filled once
 * on construction and read back only on acceptance. OK, Cancel and Escape all end in done(), so
 * the settling belongs there and not in accept() or reject().
 */
#include "window/WorkspaceSettingsDialog.h"

#include "support/OvAppPrefsStore.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

WorkspaceSettingsDialog::WorkspaceSettingsDialog(QWidget* parent)
    : QDialog(parent), persistOptions_(new QCheckBox(tr("Restore from Last Session"))),
      tabletPressure_(new QCheckBox(tr("Use Tablet Pressure for Brush Size")))
{
    setWindowTitle(tr("Workspace Settings"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(createColourGroup());
    layout->addWidget(createOptionGroup());
    layout->addWidget(buttons);
}

QWidget* WorkspaceSettingsDialog::createColourGroup()
{
    auto* group = new QGroupBox(tr("Colors"));
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(1, 1);
    auto* defaults = new QPushButton(tr("Default Colors"));
    // Push buttons in a dialog are auto-default, so with the focus here Enter would otherwise
    // press this one.
    defaults->setAutoDefault(false);

    int row = 0;
    for (const auto& colour : OvAppPrefsStore::instance()->colours()) {
        grid->addWidget(colour->toolButton(), row, 0);
        grid->addWidget(new QLabel(colour->description()), row++, 1);
        // One click reaches every colour, as each has its own connection. The dialog stays open,
        // so done() still decides what becomes of the result.
        connect(defaults, &QPushButton::clicked, colour.get(), &WkColor::restoreDefaultSlot);
    }
    // The row now equals the number of colours: five fill rows 0 to 4 and the button takes row 5,
    // across both columns.
    grid->addWidget(defaults, row, 0, 1, 2, Qt::AlignRight);
    return group;
}

QWidget* WorkspaceSettingsDialog::createOptionGroup()
{
    const OvAppPrefsStore& store = *OvAppPrefsStore::instance();
    persistOptions_->setChecked(store.persistOptions());
    persistOptions_->setToolTip(tr("Keep the workspace resolution and the Edge Finding and Edge Blending "
                                   "settings for the next image and the next start"));
    tabletPressure_->setChecked(store.useTabletPressure());

    auto* group = new QGroupBox(tr("Options"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(persistOptions_);
    layout->addWidget(tabletPressure_);
    return group;
}

void WorkspaceSettingsDialog::done(int result)
{
    OvAppPrefsStore& store = *OvAppPrefsStore::instance();
    if (result == Accepted) {
        store.setPersistOptions(persistOptions_->isChecked());
        store.setUseTabletPressure(tabletPressure_->isChecked());
    }
    for (const auto& colour : store.colours()) {
        if (result == Accepted)
            colour->commitChangeSlot();
        else
            colour->revertChangeSlot();
    }
    // Last, because it hides the dialog and emits the result signals: whoever listens then finds
    // the store settled.
    QDialog::done(result);
}
