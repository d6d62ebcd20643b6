/*
 * A left click on the image emits the colour under it and then leaves by the same path as Escape,
 * so one picked colour ends the tool.
 */
#include "tools/PipetteTool.h"

#include "document/WkModel.h"
#include "tools/ToolCursors.h"

#include <QMouseEvent>

PipetteTool::PipetteTool(const QString& name, const QString& displayName, const ToolPlacement& placement)
    : WkTool({name, displayName, QIcon(":/images/pipette.png")}, placement),
      cursor_(toolCursor(ToolCursor::Pipette))
{
    setHelpText(tr("Pick a color from the image."));
}

void PipetteTool::toolMousePressEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (event->button() != Qt::LeftButton || !isOnImage(point))
        return;
    emit pipetteToolColourSelected(WkModel::theModel()->colourAt(point));
    toolEscapeEvent();
}

void PipetteTool::toolEscapeEvent()
{
    // The guarded pointer is null when no tool came before or that tool has been destroyed.
    if (!toolToReturnTo_ || !toolToReturnTo_->installSlot())
        installFallbackTool();
}

void PipetteTool::install(WkTool* previous)
{
    // Going from one pipette to another keeps the first one's return tool, so two pipettes do not
    // hand back to each other.
    const auto* pipette = qobject_cast<PipetteTool*>(previous);
    toolToReturnTo_ = pipette ? pipette->toolToReturnTo_.data() : previous;
    WkTool::install(previous);
    emit pipetteToolSelected(true);
}

void PipetteTool::uninstall(WkTool* next)
{
    emit pipetteToolSelected(false);
    WkTool::uninstall(next);
}
