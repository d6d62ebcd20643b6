/*
 * Holds the pointers to the question's widgets, which stay null until the inheriting dialog has
 * called setupUi().
 */
#pragma once

#include <QCoreApplication>

class QCheckBox;
class QDialog;
class QLabel;
class QRadioButton;
class QWidget;

namespace Ui {

/// The form of `CutoutChoice`.
class CutoutChoiceDialog {
    Q_DECLARE_TR_FUNCTIONS(CutoutChoiceDialog)

protected:
    void setupUi(QDialog* dialog);

    QLabel* imageLabel = nullptr;
    QRadioButton* cutoutRadioButton = nullptr;
    QRadioButton* imageRadioButton = nullptr;
    QRadioButton* backdropRadioButton = nullptr;
    QCheckBox* alwaysDoThisCheckBox = nullptr;

private:
    QWidget* createChoices();
};

} // namespace Ui
