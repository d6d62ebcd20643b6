/*
 * Builds the widgets of the canvas dialog and arranges them in nested layouts. `setupUi` puts one
 * column on the dialog and fills it from top to bottom with what the create functions return;
 * these also set the member pointers through which `CanvasSettings` later reads and writes the
 * controls. Widgets are made without a parent and get one when their layout joins that of the
 * dialog or a group box, so Qt's ownership deletes them. No signals are connected here.
 */
#include "files/canvas/CanvasSettingsDialog.h"

#include "files/canvas/CanvasScale.h"
#include "files/canvas/PreviewWidget.h"
#include "widgets/extras/FormParts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace {

// The upper limit of both side boxes, and so of the canvas: `CanvasSettings` relies on the boxes
// to cut larger sizes down to it.
constexpr int LongestSide = 10000;

/// Without spacing or margins.
template <typename Layout>
Layout* newTight(const char* name, QWidget* owner = nullptr)
{
    auto* layout = newNamed<Layout>(name, owner);
    layout->setSpacing(0);
    layout->setContentsMargins({});
    return layout;
}

QLabel* newHeading(const char* name, const QString& text)
{
    auto* label = newNamed<QLabel>(name, text);
    // Only the weight is set on this font, so the family and size still follow the parent widget.
    QFont bold;
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QPushButton* newRotateButton(const char* name, const QString& picture, const QString& toolTip)
{
    // The button has no text, so the tool tip is its only wording.
    auto* button = newNamed<QPushButton>(name, QIcon(picture), QString());
    button->setIconSize({16, 16});
    button->setToolTip(toolTip);
    button->setFlat(true);
    return button;
}

QSpinBox* newSideBox(const char* name, const QString& suffix)
{
    auto* box = newNamed<QSpinBox>(name);
    // Starting at 1 keeps zero out of the divisions by a side in `CanvasScale` and
    // `PreviewWidget`.
    box->setRange(1, LongestSide);
    box->setSuffix(suffix);
    return box;
}

} // namespace

// Must run before any member pointer is used, as they are null until the create functions have set
// them.
void Ui::CanvasSettingsDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName("CanvasSettingsDialog");
    dialog->setWindowTitle(tr("Canvas Settings"));
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* column = newTight<QVBoxLayout>("verticalLayout_4", dialog);
    column->setSpacing(10);
    // The layout holds the dialog at its size hint: the user cannot resize it, and a child with a
    // larger hint makes the whole dialog larger.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* top = newTight<QHBoxLayout>("horizontalLayout_4");
    top->addLayout(createPreview());
    top->addWidget(createReadOuts());
    column->addLayout(top);
    column->addItem(newVerticalSpacer({20, 13}));
    column->addWidget(createBackgroundGroup());
    column->addItem(newVerticalSpacer({20, 26}));
    column->addWidget(createSizeGroup());
    column->addItem(newVerticalSpacer({20, 20}));
    column->addWidget(newOkCancelBox(dialog));
}

// Also creates the rotate buttons, through `createRotateButtons`, as they sit in the same column
// below the preview.
QLayout* Ui::CanvasSettingsDialog::createPreview()
{
    previewWidget = newNamed<PreviewWidget>("previewWidget");
    previewWidget->setFixedSize(120, 120);
    // `paintEvent` covers just the canvas's rectangle; the area around it is left to the palette's
    // background.
    previewWidget->setAutoFillBackground(true);

    auto* column = newTight<QVBoxLayout>("verticalLayout");
    column->addItem(newVerticalSpacer({159, 13}));
    column->addLayout(newCentredRow("horizontalLayout_3", previewWidget));
    column->addLayout(createRotateButtons());
    column->addItem(newVerticalSpacer({159, 13}));
    return column;
}

QLayout* Ui::CanvasSettingsDialog::createRotateButtons()
{
    rotateLeftButton =
        newRotateButton("rotateLeftButton", ":/images/rotate_anti_clockwise.png", tr("Rotate Left"));
    rotateRightButton =
        newRotateButton("rotateRightButton", ":/images/rotate_clockwise.png", tr("Rotate Right"));

    auto* row = newTight<QHBoxLayout>("horizontalLayout");
    // The same spacer stands at both ends of the row, which keeps the pair of buttons in the
    // middle.
    row->addItem(newHorizontalSpacer({23, 29}));
    row->addWidget(rotateLeftButton);
    row->addItem(newHorizontalSpacer({20, 20}));
    row->addWidget(rotateRightButton);
    row->addItem(newHorizontalSpacer({23, 29}));
    return row;
}

QWidget* Ui::CanvasSettingsDialog::createReadOuts()
{
    // A read-only text edit rather than a label, made to look like one below: it wraps long
    // descriptions.
    webEmailDesc = newNamed<QPlainTextEdit>("webEmailDesc");
    webEmailDesc->setReadOnly(true);
    // The edit's own size hint is far larger than a line or two of text. Ignoring its width and
    // capping its height keep it from stretching the fixed-size dialog.
    webEmailDesc->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    webEmailDesc->setMaximumHeight(50);
    // Leaves a right-click to the parent, so that it reaches the units menu of `CanvasSettings`
    // instead of the edit's own.
    webEmailDesc->setContextMenuPolicy(Qt::NoContextMenu);
    webEmailDesc->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    // Without its own fill, the viewport lets the group box show through.
    webEmailDesc->viewport()->setAutoFillBackground(false);
    photoQualityLabel = newNamed<QLabel>("photoQualityLabel");

    auto* group = newNamed<QGroupBox>("groupBox_3");
    auto* column = newTight<QVBoxLayout>("verticalLayout_2", group);
    column->addWidget(newHeading("label_2", tr("Web/email: ")));
    column->addWidget(webEmailDesc);
    column->addWidget(newHeading("label_3", tr("Photo quality print: ")));
    column->addWidget(photoQualityLabel);
    column->addItem(newVerticalSpacer({20, 20}));
    return group;
}

QWidget* Ui::CanvasSettingsDialog::createBackgroundGroup()
{
    // The second argument of `tr` is not shown. It tells the two "Set..." buttons apart for
    // translators, who may need different words for them.
    setImagePushButton = newNamed<QPushButton>("setImagePushButton", tr("Set...", "Set Background Image"));
    clearImagePushButton =
        newNamed<QPushButton>("clearImagePushButton", tr("Clear", "Clear Background Image"));
    setColourPushButton = newNamed<QPushButton>("setColourPushButton", tr("Set...", "Set Background Colour"));

    auto* grid = newTight<QGridLayout>("gridLayout_2");
    grid->setHorizontalSpacing(20);
    grid->addWidget(newNamed<QLabel>("label_7", tr("Image:")), 0, 0);
    grid->addWidget(setImagePushButton, 0, 1);
    grid->addWidget(clearImagePushButton, 0, 2);
    grid->addWidget(newNamed<QLabel>("label_8", tr("Color:")), 1, 0);
    grid->addWidget(setColourPushButton, 1, 1);

    auto* group = newNamed<QGroupBox>("groupBox", tr("Background"));
    auto* row = newTight<QHBoxLayout>("horizontalLayout_2", group);
    row->addLayout(grid);
    // Takes up the spare width, so the grid stays at the left of the group.
    row->addItem(newHorizontalSpacer());
    return group;
}

QWidget* Ui::CanvasSettingsDialog::createSizeGroup()
{
    megapixelsSlider = newNamed<QSlider>("megapixelsSlider", Qt::Horizontal);
    // These are positions, not megapixels; `CanvasScale` turns them into pixels. In the default
    // four by three, position 0 gives 40 x 30 and position 100 gives 3280 x 2460.
    megapixelsSlider->setRange(0, CanvasScale::SliderMaximum);
    megapixelsSlider->setMinimumWidth(200);
    megapixelsLabel = newNamed<QLabel>("megapixelsLabel");
    widthSpinBox = newSideBox("widthSpinBox", tr(" px"));
    heightSpinBox = newSideBox("heightSpinBox", tr(" px"));

    auto* widthRow = newTight<QHBoxLayout>("horizontalLayout_5");
    // Pushes the width to the right of its cell, next to the height in the other column.
    widthRow->addItem(newHorizontalSpacer());
    widthRow->addWidget(newNamed<QLabel>("width_label", tr("Width:")));
    widthRow->addWidget(widthSpinBox);
    auto* heightRow = newTight<QHBoxLayout>("horizontalLayout_7");
    heightRow->addWidget(newNamed<QLabel>("label_12", tr("Height:")));
    heightRow->addWidget(heightSpinBox);

    auto* group = newNamed<QGroupBox>("groupBox_2", tr("Size"));
    auto* grid = newTight<QGridLayout>("gridLayout", group);
    grid->setSpacing(10);
    grid->addWidget(megapixelsSlider, 0, 0);
    grid->addWidget(megapixelsLabel, 0, 1);
    grid->addLayout(widthRow, 1, 0);
    grid->addLayout(heightRow, 1, 1);
    return group;
}
