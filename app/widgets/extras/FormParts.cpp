/*
 * Small builders for the pieces that the forms share: spacers that stretch in one direction, a
 * centred row, an OK and Cancel box and a Close shortcut.
 */
#include "widgets/extras/FormParts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QShortcut>

QSpacerItem* newHorizontalSpacer(QSize size)
{
    return new QSpacerItem(size.width(), size.height(), QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem* newVerticalSpacer(QSize size)
{
    return new QSpacerItem(size.width(), size.height(), QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QHBoxLayout* newCentredRow(const char* name, QWidget* widget, QSize spacerSize)
{
    auto* row = newNamed<QHBoxLayout>(name);
    // Equal expanding spacers share the spare width, which keeps the widget in the middle.
    row->addItem(newHorizontalSpacer(spacerSize));
    row->addWidget(widget);
    row->addItem(newHorizontalSpacer(spacerSize));
    return row;
}

QDialogButtonBox* newOkCancelBox(QDialog* dialog)
{
    auto* box = newNamed<QDialogButtonBox>("buttonBox", QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept() is virtual, so a dialog's own override runs on OK.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

void addCloseShortcut(QDialog* dialog)
{
    // For a visible dialog close() ends in reject(), so exec() returns as it does after Cancel.
    QObject::connect(new QShortcut(QKeySequence::Close, dialog), &QShortcut::activated, dialog,
                     &QWidget::close);
}
