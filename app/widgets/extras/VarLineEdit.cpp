/*
 * Accepts a fraction written with a decimal point, and restores the text noted on focus-in if the
 * field is left with anything else, such as 1.5 or nothing.
 */
#include "widgets/extras/VarLineEdit.h"

#include <QDoubleValidator>

VarLineEdit::VarLineEdit()
{
    constexpr int decimals = 9;
    auto* fraction = new QDoubleValidator(0.0, 1.0, decimals, this);
    // The fractions are written and read with a point in every language.
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    fraction->setLocale(plain);
    setValidator(fraction);
}

void VarLineEdit::focusInEvent(QFocusEvent* event)
{
    savedText_ = text();
    QLineEdit::focusInEvent(event);
}

void VarLineEdit::focusOutEvent(QFocusEvent* event)
{
    // Done before QLineEdit handles the event and may emit editingFinished(), so that listeners
    // read the restored text.
    if (!hasAcceptableInput())
        setText(savedText_);
    QLineEdit::focusOutEvent(event);
}
