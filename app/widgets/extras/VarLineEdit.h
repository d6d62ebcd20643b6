#pragma once

#include <QLineEdit>

/// A field for a fraction, 0 to 1. Left with anything else in it, it goes back to what it held when entered.
class VarLineEdit : public QLineEdit {
public:
    VarLineEdit();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString savedText_ = QStringLiteral("unexpected");
};
