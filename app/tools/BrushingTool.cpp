/*
 * Collects a left-button drag into one WkBrushing and hands it to the subclass on release. A press
 * calls beginStroke, moves extend the stroke, and the release calls submitStroke if the stroke
 * covers anything and strokeEnded in either case. Size and strength come from one options widget
 * shared by the brush tools, and the pen's pressure is state of this file, so the static methods
 * need no tool at hand.
 */
#include "tools/BrushingTool.h"

#include "document/WkModel.h"
#include "document/shapes/WkBrushing.h"
#include "tools/BrushOptions.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr int SizeWithoutOptions = 10;
/// Each press of a size key changes the size by this factor, and by one pixel more.
constexpr double SizeStep = 1.03;

QPointer<BrushOptions> sharedOptions;

// A nonzero pressure sets scalesBrush, and a later pressure of 0 leaves it set, so a pen stroke
// fades out at size 1 instead of jumping to full size.
struct {
    double pressure = 0;
    bool scalesBrush = false;
} pen;

/// Built for the first brush tool, and destroyed with the first that goes.
BrushOptions* sharedOptionsWidget()
{
    if (!sharedOptions)
        sharedOptions = new BrushOptions;
    return sharedOptions;
}

} // namespace

BrushingTool::BrushingTool(const ToolIdentity& identity, const ToolPlacement& placement)
    : WkTool(identity, placement)
{
    setOptionsWidget(sharedOptionsWidget());
}

BrushingTool::~BrushingTool() = default;

int BrushingTool::brushSize()
{
    if (!sharedOptions)
        return SizeWithoutOptions;
    const int size = sharedOptions->brushSize();
    return pen.scalesBrush ? std::max(1, ceilToInt(size * pen.pressure)) : size;
}

void BrushingTool::setBrushSize(int size)
{
    if (sharedOptions)
        sharedOptions->setBrushSize(size);
    emit WkModel::theModel()->cursorChanged(nullptr);
}

void BrushingTool::increaseBrushSizeSlot()
{
    // The extra pixel keeps small sizes moving: size 1 becomes 2.06, so 2, where the factor alone
    // would round back to 1. Size 100 becomes 104.
    setBrushSize(roundHalfUp((brushSize() + 1) * SizeStep));
}

void BrushingTool::decreaseBrushSizeSlot()
{
    // Undoes one increase: 104 / 1.03 - 1 = 99.97, so 100. Size 1 gives 0, which the box raises to
    // 1 again.
    setBrushSize(roundHalfUp(brushSize() / SizeStep - 1));
}

int BrushingTool::brushStrength()
{
    return sharedOptions ? sharedOptions->strength() : 0;
}

void BrushingTool::setTabletPressure(double pressure)
{
    pen.pressure = pressure;
    if (pressure != 0)
        pen.scalesBrush = true;
}

bool BrushingTool::isBrushSizeSliderDown()
{
    return sharedOptions && sharedOptions->isSizeSliderDown();
}

void BrushingTool::toolMousePressEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (event->button() != Qt::LeftButton || !isImageOpen())
        return;
    // A press without pressure is the mouse's, whatever the pen did before.
    if (pen.pressure == 0)
        pen.scalesBrush = false;

    // Runs before maskColour() is read, so a subclass may still settle the colour in it.
    beginStroke(point);
    stroke_ = std::make_unique<WkBrushing>(maskColour());
    stroke_->brushing().beginStroke(point);
}

void BrushingTool::toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (!stroke_ || !event->buttons().testFlag(Qt::LeftButton))
        return;
    if (event->modifiers().testFlag(Qt::ShiftModifier))
        stroke_->brushing().moveStrokeEnd(point);
    else
        stroke_->brushing().strokeTo(point);
}

void BrushingTool::toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Moved out first, so that stroke_ is already empty while submitStroke and strokeEnded run.
    if (std::unique_ptr<WkBrushing> stroke = std::move(stroke_)) {
        stroke->brushing().strokeTo(point);
        if (!stroke->brushing().boundingRect().isEmpty())
            submitStroke(std::move(stroke));
        strokeEnded();
    }
    pen.scalesBrush = false;
}

void BrushingTool::toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF& point)
{
    // Qt sends a double click in place of the second press, so a stroke must start here too.
    toolMousePressEvent(event, point);
}

void BrushingTool::toolEscapeEvent()
{
    if (stroke_)
        interruptDrag();
    else
        WkTool::toolEscapeEvent();
}

void BrushingTool::install(WkTool* previous)
{
    if (sharedOptions && optionsPage_)
        sharedOptions->showPage(optionsPage_, usesStrength());
    WkTool::install(previous);
}

void BrushingTool::abandonGesture()
{
    stroke_.reset();
    pen.scalesBrush = false;
}

void BrushingTool::dragInterrupted()
{
    // Unlike abandonGesture alone, this also tells the subclass, which may have to undo what
    // beginStroke set up.
    abandonGesture();
    strokeEnded();
}

void BrushingTool::setOptionsPage(QWidget* page)
{
    optionsPage_ = page;
    sharedOptionsWidget()->addPage(page);
}
