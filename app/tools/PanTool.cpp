/*
 * Turns left-button drags into pan offsets. The press stores the cursor's screen position, and
 * each move and the release emit tellPan with the distance from the stored position, which they
 * then replace. Screen positions are used because the image point under the cursor changes as the
 * view pans.
 */
#include "tools/PanTool.h"

#include "support/HelpLinks.h"
#include "tools/ToolCursors.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <utility>

PanTool::PanTool(const ToolPlacement& placement)
    : ViewTool({"Hand Tool", tr("Hand Tool"), QIcon(":/images/tool_image_pan.png"), "H"}, placement),
      openHandCursor_(toolCursor(ToolCursor::OpenHand)), grabCursor_(toolCursor(ToolCursor::GrabbingHand))
{
    setHelpText(
        tr("<p>Use to drag and pan an image.</p><p>Press and hold the &lsquo;space bar&rsquo; on the "
           "keyboard at any time when working on the image to temporarily switch to the <b>%1</b>; letting "
           "go of the space bar returns you to the tool you were using. Click and drag to pan image.</p>")
            .arg(displayName()) +
        learnMoreParagraph(HelpPage::Tools));
}

void PanTool::toolMousePressEvent(QMouseEvent* event, const ImagePointF&)
{
    if (event->button() != Qt::LeftButton)
        return;
    lastPosition_ = event->globalPosition().toPoint();
    isGrabbing_ = true;
    announceCursor();
}

void PanTool::toolMouseMoveEvent(QMouseEvent* event, const ImagePointF&)
{
    if (event->buttons().testFlag(Qt::LeftButton))
        panTo(event);
}

void PanTool::toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF&)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Covers the distance since the last move.
    panTo(event);
    isGrabbing_ = false;
    announceCursor();
}

void PanTool::toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF& point)
{
    toolMousePressEvent(event, point);
}

// No press reaches the tool in the middle of a drag, so without a starting point the first move
// would pan from a stale position.
void PanTool::install(WkTool* previous)
{
    // The space bar may bring this tool in during another's drag, which goes on as a pan.
    if (QGuiApplication::mouseButtons().testFlag(Qt::LeftButton))
        lastPosition_ = QCursor::pos();
    ViewTool::install(previous);
}

void PanTool::panTo(const QMouseEvent* event)
{
    const QPoint position = event->globalPosition().toPoint();
    // Old minus new: a move from (100, 50) to (110, 45) emits (-10, 5).
    emit tellPan(std::exchange(lastPosition_, position) - position);
}
