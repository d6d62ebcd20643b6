#pragma once

// The pieces that the dialogs' forms have in common.

#include <QBoxLayout>

#include <utility>

class QDialog;
class QDialogButtonBox;

/// A dialog with a title bar and no help button.
inline constexpr Qt::WindowFlags PlainDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;

/// Makes a widget or layout with an object name.
template <typename Object, typename... Arguments>
Object* newNamed(const char* name, Arguments&&... arguments)
{
    auto* object = new Object(std::forward<Arguments>(arguments)...);
    object->setObjectName(QLatin1String(name));
    return object;
}

QSpacerItem* newHorizontalSpacer(QSize size = {40, 20});
QSpacerItem* newVerticalSpacer(QSize size);

/// The widget between two spacers.
QHBoxLayout* newCentredRow(const char* name, QWidget* widget, QSize spacerSize = {40, 20});

/// OK and Cancel, which accept and reject the dialog.
QDialogButtonBox* newOkCancelBox(QDialog* dialog);

/// Has the platform's Close keys close the dialog.
void addCloseShortcut(QDialog* dialog);
