/*
 * Holds the pointers to the guide's widgets, which are null until the inheriting dialog has called
 * setupUi().
 */
#pragma once

#include <QCoreApplication>

class QCheckBox;
class QDialog;
class QPushButton;
class QTextBrowser;

namespace Ui {

/// The form of `GettingStartedGuide`.
class GettingStartedGuideDialog {
    Q_DECLARE_TR_FUNCTIONS(GettingStartedGuideDialog)

protected:
    void setupUi(QDialog* dialog);

    QTextBrowser* webView = nullptr;
    QCheckBox* showOnStartupCheckbox = nullptr;
    QPushButton* okButton = nullptr;
};

} // namespace Ui
