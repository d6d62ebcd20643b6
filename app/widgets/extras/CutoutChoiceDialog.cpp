/*
 * Builds the widgets of the image question and lays them out in one column. setupUi() fills the
 * pointers that the dialog class works with, and calls createChoices() for the radio buttons on
 * the way. Most widgets are made without a parent and get one when their layout is attached to the
 * dialog or the group box.
 */
#include "widgets/extras/CutoutChoiceDialog.h"

#include "widgets/extras/FormParts.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

void Ui::CutoutChoiceDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName("CutoutChoiceDialog");
    dialog->setWindowTitle(tr("Dialog"));
    dialog->resize(455, 471);

    imageLabel = newNamed<QLabel>("imageLabel");
    // CutoutChoice scales the picture to this size straight after setupUi(), before the layout has
    // placed anything.
    imageLabel->setFixedSize(240, 240);
    imageLabel->setAlignment(Qt::AlignCenter);
    alwaysDoThisCheckBox =
        newNamed<QCheckBox>("alwaysDoThisCheckBox", tr("Always do this when I open an image"));
    alwaysDoThisCheckBox->setToolTip(tr("You can also set this using the Preferences menu option"));

    auto* column = newNamed<QVBoxLayout>("verticalLayout_2", dialog);
    column->addLayout(newCentredRow("horizontalLayout", imageLabel, {73, 117}));
    column->addItem(newVerticalSpacer({20, 6}));
    column->addWidget(createChoices());
    column->addItem(newVerticalSpacer({20, 9}));
    column->addWidget(alwaysDoThisCheckBox);
    column->addItem(newVerticalSpacer({20, 6}));
    column->addWidget(newOkCancelBox(dialog));

    // Has to follow createChoices(), which sets backdropRadioButton. The checkbox is greyed while
    // the background is chosen but keeps its tick, so a tick alone doesn't mean that the answer is
    // to be stored.
    QObject::connect(backdropRadioButton, &QRadioButton::toggled, alwaysDoThisCheckBox,
                     &QWidget::setDisabled);
}

QWidget* Ui::CutoutChoiceDialog::createChoices()
{
    auto* group = newNamed<QGroupBox>("groupBox", tr("What would you like to do with this image?"));
    auto* column = newNamed<QVBoxLayout>("verticalLayout", group);
    // The column already belongs to the group box, so each button becomes the box's child. Radio
    // buttons with the same parent exclude each other.
    const auto add = [column](const char* name, const QString& text, const QString& toolTip) {
        auto* button = newNamed<QRadioButton>(name, text);
        button->setToolTip(toolTip);
        column->addWidget(button);
        return button;
    };
    cutoutRadioButton = add("cutoutRadioButton", tr("Extract a person or object from the image"),
                            tr("Your finished Cut-Out will be placed on the Canvas"));
    imageRadioButton = add("imageRadioButton", tr("Place the whole image on the canvas"),
                           tr("You may create a Cut-out from this Image later"));
    backdropRadioButton =
        add("backdropRadioButton", tr("Use it as the background"),
            tr("The Canvas will be Set Up using this Image.\nUse the Set Up Canvas Tool for finer control.",
               "'Set Up Canvas' must match the tool tip for the 'Start' button"));
    cutoutRadioButton->setChecked(true);
    return group;
}
