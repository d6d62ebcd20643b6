/*
 * Builds the options row for brushes: a size slider and spin box, a strength box, and a stack of
 * pages of which one shows at a time. The spin box holds the size, and the slider only mirrors it
 * on a curved scale. A change to either goes through one of the two sync methods, which sets the
 * other with its signals blocked. Size changes also reach WkModel, so that the canvas can follow.
 */
#include "tools/BrushOptions.h"

#include "document/WkModel.h"
#include "support/HelpLinks.h"
#include "tools/ToolOptions.h"
#include "tools/WkTool.h"
#include "widgets/ParameterStack.h"
#include "widgets/PersistentWidget.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include <cmath>

namespace {

const QString SettingsOwner = QStringLiteral("Common");
const QString Strength = QStringLiteral("Strength");

constexpr int MaxSize = 400;
// The slider's 101 positions can't reach all 400 sizes: the last step goes from 392 to 400. The
// sizes between must be typed in the box.
constexpr int MaxSliderPosition = 100;
constexpr int MaxStrength = 7;

// The slider follows a square law, so that small brushes get most of its travel.

int sizeAtPosition(int position)
{
    const float fraction = static_cast<float>(position) / MaxSliderPosition;
    // Adding 1 maps position 0 to size 1 and position 100 to size 400. Position 50 gives 0.5 * 0.5
    // * 399 = 99.75, cut to 99, so size 100. Positions 0 to 5 all give size 1.
    return static_cast<int>(fraction * fraction * (MaxSize - 1)) + 1;
}

int positionOfSize(int size)
{
    // The size must be at least 1, or the root is taken of a negative number. Size 100 gives
    // sqrt(99 / 399) = 0.498, cut to position 49, one below the position that produced it.
    return static_cast<int>(std::sqrt(static_cast<float>(size - 1) / (MaxSize - 1)) * MaxSliderPosition);
}

} // namespace

BrushOptions::BrushOptions() : pages_(new QStackedWidget)
{
    QHBoxLayout* row = newOptionsRow(this);
    row->addWidget(buildSizeWidget());
    row->addWidget(buildStrengthWidget());
    row->addWidget(WkTool::newVerticalLine(QFrame::Sunken));
    row->addWidget(pages_);
    row->addStretch(1);
}

int BrushOptions::brushSize() const
{
    return sizeBox_->value();
}

void BrushOptions::setBrushSize(int size)
{
    // The box clamps the value to its range, and its valueChanged signal then moves the slider.
    sizeBox_->setValue(size);
}

bool BrushOptions::isSizeSliderDown() const
{
    return sizeSlider_->isSliderDown();
}

int BrushOptions::strength() const
{
    return parameters_->spinBox(Strength)->value();
}

void BrushOptions::addPage(QWidget* page)
{
    pages_->addWidget(page);
}

void BrushOptions::showPage(QWidget* page, bool usesStrength)
{
    // The page must have been added with addPage before, as a QStackedWidget only switches to
    // widgets it holds.
    pages_->setCurrentWidget(page);
    parameters_->setEnabled(Strength, usesStrength);
}

QWidget* BrushOptions::buildSizeWidget()
{
    auto* frame = new QFrame;
    frame->setObjectName("BrushSizeWidget");
    frame->setToolTip(tr("Brush size for painting masks %1").arg("( [, ] )"));
    frame->setWhatsThis(
        tr("<p><b>Brush Size</b> ( [ ] )</p><p>To change a brush size drag the <b>Size</b> slider or enter a "
           "value. Alternatively use the short-cut &lsquo;[&rsquo; and &lsquo;]&rsquo; keys for quick "
           "adjustments.</p><p>The brush cursor is displayed at the center of your image while you adjust "
           "the size slider so that you can see exactly how large your brush will be.</p>"
           "<p><b><i>Note:</i></b> When using a <b>Wacom</b> tablet, pen pressure determines brush "
           "size.</p>") +
        learnMoreParagraph(HelpPage::BrushTools));

    auto* label = new QLabel(tr("Size"));
    label->setObjectName("BrushSizeLabel");

    sizeBox_ = new PersistentWidget<QSpinBox, int>(frame, toolSettingsGroup(SettingsOwner), "Size", 0, true);
    // Raises a smaller value to 1, which positionOfSize relies on.
    sizeBox_->setRange(1, MaxSize);
    sizeBox_->setSuffix(tr("px"));

    sizeSlider_ = new QSlider(Qt::Horizontal);
    sizeSlider_->setObjectName("BrushSizeSlider");
    sizeSlider_->setRange(0, MaxSliderPosition);
    // Set before the signals are connected. Afterwards the slider's rounding would be written back
    // to the box and alter the size.
    sizeSlider_->setValue(positionOfSize(brushSize()));

    // While the slider is held the canvas shows the brush in the middle of the view.
    WkModel* model = WkModel::theModel();
    // valueChanged is silent until the handle moves, so the press needs a connection of its own.
    connect(sizeSlider_, &QSlider::sliderPressed, model, &WkModel::brushSizeSliderMoved);
    connect(sizeSlider_, &QSlider::sliderReleased, model, &WkModel::signalDirtyImageSlot);
    connect(sizeSlider_, &QSlider::valueChanged, this, &BrushOptions::syncBrushSizeFromSlider);
    connect(sizeBox_, &QSpinBox::valueChanged, this, &BrushOptions::syncBrushSizeToSlider);
    // A size may be typed while the pointer rests on the canvas, where its outline must follow.
    connect(sizeBox_, &QSpinBox::valueChanged, model, [model] { emit model->cursorChanged(nullptr); });

    QHBoxLayout* row = newOptionsRow(frame);
    row->setObjectName("BrushSizeLayout");
    row->addWidget(label);
    row->addWidget(sizeSlider_);
    row->addWidget(sizeBox_);
    return frame;
}

QWidget* BrushOptions::buildStrengthWidget()
{
    parameters_ =
        new ParameterStack(Qt::Horizontal, ParameterStack::SliderBeside | ParameterStack::SunkenSeparators);
    parameters_->settingsGroup = toolSettingsGroup(SettingsOwner);
    parameters_->addSpinBox(Strength, tr("Strength"), 0, MaxStrength, 0, {}, /*persistent=*/false);
    parameters_->setToolTips(
        Strength, tr("Determines how far your mask selections will grow"),
        tr("<p><b>Brush Strength</b></p><p>Determines how far your brush strokes will &lsquo;grow&rsquo;.</p>"
           "<p>A <b>Strength</b> of greater than zero may flood-fill into other objects similar in color and "
           "texture. The greater the strength, the less similar an object has to be for it to be "
           "filled.</p>") +
            learnMoreParagraph(HelpPage::BrushTools));
    return parameters_;
}

// The two mappings are not exact inverses: unblocked, they would correct each other.

void BrushOptions::syncBrushSizeToSlider(int size)
{
    // Otherwise typing 100 would move the slider to 49, which would come back through
    // syncBrushSizeFromSlider as size 96.
    const QSignalBlocker blocker(sizeSlider_);
    sizeSlider_->setValue(positionOfSize(size));
}

void BrushOptions::syncBrushSizeFromSlider(int position)
{
    // Otherwise dragging to 50 would set the box to 100, and syncBrushSizeToSlider would pull the
    // handle back to 49.
    const QSignalBlocker blocker(sizeBox_);
    sizeBox_->setValue(sizeAtPosition(position));
    // The blocked box doesn't report this change, so the model is told here.
    emit WkModel::theModel()->brushSizeSliderMoved();
}
