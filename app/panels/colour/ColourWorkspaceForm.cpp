/*
 * Builds the widgets of the colour panel and keeps pointers to the ones that the panel connects,
 * reads or explains. Small factory functions create named, parentless widgets and layouts; the
 * create functions arrange them, and setupUi hangs the result on the content widget, which thereby
 * becomes their owner. The order counts: the display exists before the vertical axis that refers
 * to it, buttons exist before the row that holds them, and cursors are set once everything has a
 * parent.
 */
#include "panels/colour/ColourWorkspaceForm.h"

#include "panels/colour/AxisWidget.h"
#include "panels/colour/ColourDisplay.h"
#include "widgets/ToolPaletteButton.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>

namespace {

constexpr QSize bucketIconSize(22, 19);
constexpr QSize modeIconSize(32, 16);
constexpr QSize viewIconSize(16, 16);
constexpr QSize chooserIconSize(9, 9);

// Bits kept of each channel.
constexpr int coarsestBits = 4;
// With 4 bits a channel has 16 levels, with the initial 5 it has 32, and with 8 it has 256.
constexpr int finestBits = 8;
constexpr int initialBits = 5;

// Returns the pointer with its own type, so that an object can be created, named and assigned in
// one expression.
template <typename Object>
Object* named(Object* object, const char* name)
{
    object->setObjectName(name);
    return object;
}

// The layout has no parent yet and must be added to another layout or set on a widget. Its margins
// are zero, so nested layouts do not add up their borders.
template <typename Layout>
Layout* newLayout(const char* name, int spacing)
{
    auto* layout = named(new Layout, name);
    layout->setSpacing(spacing);
    layout->setContentsMargins({});
    return layout;
}

QFrame* newLine(const char* name, QFrame::Shape shape)
{
    QFrame* line = named(new QFrame, name);
    line->setFrameStyle(int(shape) | QFrame::Sunken);
    return line;
}

QAbstractButton* newButton(const char* name, const QString& picture, QSize iconSize, const QString& toolTip)
{
    auto* button = named(new ToolPaletteButton, name);
    // Callers pass the bare picture name: "bucket_keep" becomes ":/images/bucket_keep.png".
    button->setIcon(QIcon(":/images/" + picture + ".png"));
    button->setIconSize(iconSize);
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    return button;
}

QAbstractButton* newModeButton(const char* name, const QString& picture, const QString& toolTip)
{
    QAbstractButton* button = newButton(name, picture, modeIconSize, toolTip);
    button->setCheckable(true);
    // Exclusive among siblings: checking one mode unchecks the other, and a click on the checked
    // one leaves it checked.
    button->setAutoExclusive(true);
    return button;
}

/// The icon with a small red cross in its upper right quarter.
QIcon crossedOutIcon(const QIcon& icon)
{
    QPixmap pixmap = icon.pixmap(viewIconSize);
    // A painter cannot draw on a null pixmap, so the icon is then returned without a cross.
    if (pixmap.isNull())
        return icon;
    // The painter works in device-independent units, so the size must be too, or the cross would
    // be misplaced on a high-resolution screen. At 16 by 16 the strokes run from (8, 2) to (14, 8)
    // and from (8, 8) to (14, 2).
    const int w = qRound(pixmap.deviceIndependentSize().width());
    const int h = qRound(pixmap.deviceIndependentSize().height());
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(w / 2, 2, w - 2, h / 2);
    painter.drawLine(w / 2, h / 2, w - 2, 2);
    painter.end();
    return pixmap;
}

/// An eye that is crossed out while the button is off.
QAbstractButton* newViewButton(const char* name, const QString& colour, const QString& toolTip)
{
    QAbstractButton* button = newButton(name, colour + "-eye-16x16", viewIconSize, toolTip);
    button->setCheckable(true);
    button->setChecked(true);
    // Both icons are made once and stored in the lambda. The button starts checked with the plain
    // eye, so nothing is missed by connecting after setChecked.
    QObject::connect(button, &QAbstractButton::toggled, button,
                     [button, viewed = button->icon(), hidden = crossedOutIcon(button->icon())](bool on) {
                         button->setIcon(on ? viewed : hidden);
                     });
    return button;
}

QAbstractButton* newAxisChooser(const char* name, const QString& toolTip)
{
    QPixmap triangle(chooserIconSize);
    triangle.fill(Qt::transparent);
    QPainter painter(&triangle);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the middle of the 9 by 9 picture; the triangle then spans 1 to 7 across
    // and 0 to 8 down, pointing downwards.
    painter.translate(4, 4);
    painter.setBrush(Qt::gray);
    painter.drawPolygon(QPolygon({{-3, -4}, {3, -4}, {0, 4}}));
    // Painting has to end before the pixmap is handed on as an icon.
    painter.end();

    auto* chooser = named(new QToolButton, name);
    chooser->setIcon(triangle);
    chooser->setIconSize(chooserIconSize);
    chooser->setToolTip(toolTip);
    return chooser;
}

} // namespace

namespace Ui {

void ColourWorkspace::setupUi(QWidget* content)
{
    content->setObjectName("ColourWorkspace");

    auto* upper = newLayout<QHBoxLayout>("hboxLayout", 1);
    upper->addLayout(createBucketColumn());
    upper->addWidget(newLine("line_4", QFrame::VLine));
    upper->addLayout(createPlot(), 1);

    autoBlend = named(new QCheckBox(tr("Add blend mask automatically")), "autoBlend");

    // Passing content installs the layout, so whatever is added below becomes a descendant of
    // content. The plot row alone has a stretch and takes the spare height.
    auto* page = named(new QVBoxLayout(content), "vboxLayout");
    page->addLayout(upper, 1);
    page->addWidget(newLine("mainHDivider_", QFrame::HLine));
    page->addLayout(createControlRow());
    page->addWidget(autoBlend);

    // The controls must not inherit the cross that their parents show near the display's edges.
    for (QAbstractButton* button : content->findChildren<QAbstractButton*>())
        button->setCursor(Qt::ArrowCursor);
    // The slider is not a QAbstractButton, so the loop above does not reach it.
    colourBits->setCursor(Qt::ArrowCursor);
}

QLayout* ColourWorkspace::createBucketColumn()
{
    auto* column = newLayout<QVBoxLayout>("vboxLayout1", 4);
    // Records the button with its class and places it in the column, so the list and the screen
    // have the same order.
    const auto addBucket = [&](PxPixelStatus status, const char* name, const char* picture,
                               const QString& tip) {
        buckets.append({newButton(name, picture, bucketIconSize, tip), status});
        column->addWidget(buckets.last().button);
    };
    addBucket(PxStForeground, "toKeep_", "bucket_keep", tr("Add Keep Mask to selected colors"));
    addBucket(PxStBackground, "toDrop_", "bucket_delete", tr("Add Delete Mask to selected colors"));
    addBucket(PxStComplex, "toBlend_", "bucket_blend", tr("Add Blend Mask to selected colors"));
    column->addWidget(newLine("line_3", QFrame::HLine));
    addBucket(PxStUnassigned, "toUnassigned_", "bucket_unassigned",
              tr("Remove mask(s) from selected colors "));
    column->addStretch();
    return column;
}

QLayout* ColourWorkspace::createPlot()
{
    // The display must come first, because createAxes passes it to the vertical axis.
    createDisplay();
    createAxes();

    auto* beside = newLayout<QVBoxLayout>("vboxLayout2", 0);
    beside->addWidget(verticalAxisChooser);
    beside->addWidget(verticalAxis, 1);
    auto* below = newLayout<QHBoxLayout>("hboxLayout1", 0);
    below->addWidget(horizontalAxis, 1);
    below->addWidget(horizontalAxisChooser);

    auto* grid = newLayout<QGridLayout>("gridLayout", 2);
    // The cell below the vertical axis stays empty, which keeps both axes flush with the display.
    // Spare room goes to the display's row and column.
    grid->addLayout(beside, 0, 0);
    grid->addWidget(colourDisplayFrame, 0, 1);
    grid->addLayout(below, 1, 1);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return grid;
}

void ColourWorkspace::createDisplay()
{
    colourDisplay = named(new ColourDisplay, "colourDisplay_");
    colourDisplay->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    colourDisplay->setToolTip(tr("Click+Drag to select colors"));
    colourDisplay->setCursor(Qt::CrossCursor);

    colourDisplayFrame = named(new QFrame, "colourDisplayFrame_");
    colourDisplayFrame->setLayout(newLayout<QHBoxLayout>("hboxLayout2", 0));
    colourDisplayFrame->layout()->addWidget(colourDisplay);
}

void ColourWorkspace::createAxes()
{
    horizontalAxis = named(new AxisWidget, "horizontalAxis_");
    horizontalAxis->setToolTip(tr("Current horizontal axis type"));
    horizontalAxisChooser = newAxisChooser("horizontalAxisChooser_", tr("Change horizontal axis type"));

    verticalAxis = named(new AxisWidget, "verticalAxis_");
    verticalAxis->setOrientation(Qt::Vertical);
    // The vertical axis alone gets the display; the panel repaints this axis when the mode
    // changes.
    verticalAxis->setDisplay(colourDisplay);
    verticalAxis->setMinimumHeight(100);
    verticalAxis->setToolTip(tr("Current vertical axis type"));
    verticalAxisChooser = newAxisChooser("verticalAxisChooser_", tr("Change vertical axis type"));
}

QLayout* ColourWorkspace::createControlRow()
{
    histogramMode = newModeButton("histogramMode_", "cws_histogram_mode", tr("Show histogram mode"));
    histogramMode->setChecked(true);
    colourMapMode = newModeButton("colourMapMode_", "cws_colourmap_mode", tr("Show 2D color map"));
    createColourBitsSlider();
    createViewButtons();

    auto* row = newLayout<QHBoxLayout>("hboxLayout3", 4);
    row->addWidget(histogramMode);
    row->addWidget(colourMapMode);
    row->addWidget(newLine("vLine1", QFrame::VLine));
    row->addWidget(named(new QLabel(tr("Resolution:")), "resolutionLabel_"));
    row->addSpacing(8);
    row->addWidget(named(new QLabel(tr("Coarse")), "coarseLabel_"));
    row->addWidget(colourBits, 1);
    row->addWidget(named(new QLabel(tr("Fine")), "fineLabel"));
    row->addWidget(newLine("vLine2", QFrame::VLine));
    row->addWidget(named(new QLabel(tr("Views:")), "viewLabel_"));
    for (const StatusButton& view : viewButtons)
        row->addWidget(view.button);
    // Takes the width left once the slider has reached its maximum, and keeps the row at least 26
    // high.
    row->addSpacerItem(new QSpacerItem(16, 26, QSizePolicy::Expanding));
    return row;
}

void ColourWorkspace::createColourBitsSlider()
{
    colourBits = named(new QSlider(Qt::Horizontal), "colourBits_");
    colourBits->setRange(coarsestBits, finestBits);
    // A page step from 5 leads to 7, and the next one stops at 8.
    colourBits->setPageStep(2);
    colourBits->setValue(initialBits);
    // While the handle is dragged no valueChanged is sent; the display gets the new resolution
    // when it is released.
    colourBits->setTracking(false);
    colourBits->setTickPosition(QSlider::TicksBelow);
    colourBits->setTickInterval(1);
    colourBits->setMinimumWidth(45);
    colourBits->setMaximumWidth(400);
    colourBits->setToolTip(tr("Set Color Workspace resolution"));
}

void ColourWorkspace::createViewButtons()
{
    // The panel combines the classes of the checked buttons into one mask. Unlike the mode buttons
    // these are not exclusive, and all four start switched on.
    viewButtons = {{newViewButton("viewUnassigned_", "grey", tr("Show unassigned colors")), PxStUnassigned},
                   {newViewButton("viewKeep_", "green", tr("Show Keep colors")), PxStForeground},
                   {newViewButton("viewDrop_", "red", tr("Show Delete colors")), PxStBackground},
                   {newViewButton("viewBlend_", "blue", tr("Show Blend colors")), PxStComplex}};
}

} // namespace Ui
