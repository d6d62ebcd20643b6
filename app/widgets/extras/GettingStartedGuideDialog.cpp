/*
 * Builds the guide's form as a grid of one column, with the page on top and the checkbox and OK
 * button below. setupUi() fills the pointers that the dialog class works with. The grid holds the
 * window to the size its contents ask for, so giving the page another size later resizes the
 * window too.
 */
#include "widgets/extras/GettingStartedGuideDialog.h"

#include "support/AppStyleSheet.h"
#include "widgets/extras/FormParts.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>

void Ui::GettingStartedGuideDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName("GettingStartedGuideDialog");
    dialog->setWindowTitle(tr("Getting Started"));
    dialog->resize(768, 400);
    dialog->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    dialog->setStyleSheet(appStyleSheet());

    webView = newNamed<QTextBrowser>("webView");
    webView->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    webView->setOpenExternalLinks(true);
    // This applies only to HTML that is set afterwards, so it has to come before setGuideText().
    webView->document()->setDefaultStyleSheet("a { color: #fdb967; }"); // Blue is lost on the dark ground.
    showOnStartupCheckbox =
        newNamed<QCheckBox>("showOnStartupCheckbox", tr("Always show this guide on startup"));
    showOnStartupCheckbox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    showOnStartupCheckbox->setMinimumWidth(32);
    okButton = newNamed<QPushButton>("okButton", tr("OK"));
    okButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* line = newNamed<QFrame>("line");
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    line->setLineWidth(5);

    auto* grid = newNamed<QGridLayout>("gridLayout", dialog);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(webView, 0, 0);
    grid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding), 1, 0);
    // The label recognises the tags as rich text and draws a horizontal rule.
    grid->addWidget(newNamed<QLabel>("label", "<p><hr/></p>"), 2, 0);
    grid->addLayout(newCentredRow("horizontalLayout_4", showOnStartupCheckbox), 3, 0);
    grid->addLayout(newCentredRow("horizontalLayout", okButton), 4, 0);
    grid->addWidget(line, 5, 0);
}
