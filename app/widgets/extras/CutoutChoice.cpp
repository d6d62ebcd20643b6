/*
 * Settles what becomes of an opened image, from the stored preference or by running a modal
 * dialog. ask() builds the dialog, preselects the last answer, reads selection() after OK and
 * deletes the dialog. Each dialog is a new object, so the last answer and the geometry pass to the
 * next one through file-level variables.
 */
#include "widgets/extras/CutoutChoice.h"

#include "support/MainFrame.h"
#include "support/QvbPreferences.h"
#include "widgets/extras/FormParts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>

namespace {

// These last for one run of the program.
QPointer<CutoutChoice> currentDialog;
bool lastChoiceWasCutout = true;
QRect savedGeometry;

} // namespace

CutoutChoice::CutoutChoice(QWidget* parent, const QPixmap& image) : QDialog(parent, PlainDialogFlags)
{
    setupUi(this);
    addCloseShortcut(this);
    // A 480 by 240 image becomes 240 by 120. The label's size can be read here because setupUi()
    // has already fixed it.
    imageLabel->setPixmap(image.scaled(imageLabel->size(), Qt::KeepAspectRatio));
}

CutoutChoice::Choice CutoutChoice::ask(const QPixmap& image, const QString& fileName)
{
    // exec() runs its own event loop, so another image can arrive while the dialog is up.
    if (currentDialog)
        return NoChoice;
    if (!QvbPreferences::askOnImageLoad())
        return QvbPreferences::onImageLoadIsFirstChoice() ? MakeCutout : PlaceImage;

    currentDialog = new CutoutChoice(dialogParent(), image);
    currentDialog->setWindowTitle(QFileInfo(fileName).fileName());
    (lastChoiceWasCutout ? currentDialog->cutoutRadioButton : currentDialog->imageRadioButton)
        ->setChecked(true);
    const Choice choice = currentDialog->exec() == Accepted ? currentDialog->selection() : NoChoice;
    delete currentDialog;
    return choice;
}

CutoutChoice::Choice CutoutChoice::selection() const
{
    if (backdropRadioButton->isChecked())
        return UseAsBackground;
    return cutoutRadioButton->isChecked() ? MakeCutout : PlaceImage;
}

void CutoutChoice::accept()
{
    // The background answer is neither remembered nor made the standing one: both are stored as a
    // yes or no between the other two.
    if (selection() != UseAsBackground) {
        lastChoiceWasCutout = selection() == MakeCutout;
        if (alwaysDoThisCheckBox->isChecked())
            QvbPreferences::setOnImageLoad(lastChoiceWasCutout);
    }
    QDialog::accept();
}

void CutoutChoice::showEvent(QShowEvent*)
{
    if (savedGeometry.isValid())
        setGeometry(savedGeometry);
}

void CutoutChoice::hideEvent(QHideEvent*)
{
    savedGeometry = geometry();
}
