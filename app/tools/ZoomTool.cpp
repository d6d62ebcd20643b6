/*
 * Turns clicks, drags and the Alt key into zoom signals, and leaves the zooming itself to whoever
 * receives them. The mode is worked out from the Alt key and from the two flags that say which
 * direction is possible, and it decides both the cursor and how the mouse handlers act. The rubber
 * band lives in the model as the zoom rectangle, and its presence also tells that a marquee is
 * under way. Mouse handlers bring the mode up to date before they use it.
 */
#include "tools/ZoomTool.h"

#include "document/WkModel.h"
#include "document/shapes/Rectangle.h"
#include "support/HelpLinks.h"
#include "tools/ToolCursors.h"
#include "tools/ToolOptions.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <utility>

ZoomTool::ZoomTool(const ToolPlacement& placement)
    : ViewTool({"Zoom Tool", tr("Zoom Tool"), QIcon(":/images/tool_image_zoom.png"), tr("Z")}, placement),
      zoomInCursor_(toolCursor(ToolCursor::ZoomIn)), zoomOutCursor_(toolCursor(ToolCursor::ZoomOut)),
      unavailableCursor_(toolCursor(ToolCursor::ZoomUnavailable))
{
    setHelpText(tr("<p>Use to zoom in (or out) of the image:</p><ul><li><b><i>Zoom In</i></b>: "
                   "Click.</li><li><b><i>Zoom Out</i></b>: Hold down the <b>Alt</b> key and "
                   "click.</li><li><b><i>Marquee (Box) Zoom</i></b>: Click and drag.</li></ul>") +
                tr("<p>You can also use the <b>Navigator</b> window as an alternative way to adjust zoom and "
                   "panning of the whole image.</p>") +
                learnMoreParagraph(HelpPage::Tools));
    setOptionsWidget(buildOptionsPanel());
}

void ZoomTool::zoomInEnabledSlot(bool enabled)
{
    // Recomputing at once lets the cursor change without waiting for the mouse to move.
    isZoomInEnabled_ = enabled;
    updateMode();
}

void ZoomTool::zoomOutEnabledSlot(bool enabled)
{
    isZoomOutEnabled_ = enabled;
    updateMode();
}

QCursor ZoomTool::cursor() const
{
    if (mode_ == Mode::Unavailable)
        return unavailableCursor_;
    return mode_ == Mode::ZoomIn ? zoomInCursor_ : zoomOutCursor_;
}

void ZoomTool::toolMousePressEvent(QMouseEvent* event, const ImagePointF& point)
{
    // The event's own modifiers are used because Alt may have been pressed or let go while the
    // keyboard focus was elsewhere.
    followModifiers(event);
    RectangleTool::toolMousePressEvent(event, point);
    // Zooming in waits for the release, since the press may still become a marquee. Zooming out
    // has no drag form and acts on the press.
    if (mode_ == Mode::ZoomIn || event->button() != Qt::LeftButton)
        return;
    // This click is over, even if Alt is let go before the button.
    resetButtonState();
    if (mode_ == Mode::ZoomOut)
        emit zoomOutSignal();
}

void ZoomTool::toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point)
{
    followModifiers(event);
    if (mode_ == Mode::ZoomIn)
        RectangleTool::toolMouseMoveEvent(event, point);
}

void ZoomTool::toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF& point)
{
    followModifiers(event);
    if (mode_ == Mode::ZoomIn)
        RectangleTool::toolMouseReleaseEvent(event, point);
    // `finishRect` reads the rectangle from the model, so it is cleared only after the base
    // handler has run. This happens in the other modes too, so no band is left behind.
    if (event->button() == Qt::LeftButton)
        abandonGesture();
}

void ZoomTool::toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF& point)
{
    // Qt sends a double-click in place of the second press, so it is first handled as one. If that
    // zooms out, the mode test below fails, and one event does not zoom both ways.
    toolMousePressEvent(event, point);
    if (mode_ == Mode::ZoomIn && buttonState() == ButtonState::Pressed && event->button() == Qt::LeftButton)
        emit zoomInSignal();
}

void ZoomTool::toolEscapeEvent()
{
    // With no button down, Escape has its usual meaning. During a press or drag it cancels only
    // that, and the tool stays current.
    if (buttonState() == ButtonState::Up) {
        WkTool::toolEscapeEvent();
        return;
    }
    abandonGesture();
    resetButtonState();
}

void ZoomTool::toolKeyPressEvent(QKeyEvent* event)
{
    // Releases arrive here too, so an event for Alt that is not a key press counts as letting go.
    if (event->key() == Qt::Key_Alt)
        followAltKey(event->type() == QEvent::KeyPress);
}

void ZoomTool::abandonGesture()
{
    WkModel::theModel()->clearZoomRect();
}

void ZoomTool::startRect(const ImagePointF& corner)
{
    WkModel::theModel()->setZoomRect(corner);
}

void ZoomTool::finishRect(const ImagePointF& corner)
{
    // Without a drag the release is a plain click. With one, the band takes its final corner
    // first, so the signal carries the area up to the point of release.
    if (!wasDragged()) {
        emit zoomInSignal();
    } else if (ov::Rectangle* band = currentRectangle()) {
        // The band is null if it was cleared meanwhile, and then nothing is emitted.
        band->moveCornerTo(corner);
        const ImageRectF bounds = band->boundingRect();
        if (bounds.width() >= 0 && bounds.height() >= 0)
            emit zoomToRectSignal(bounds);
    }
}

ov::Rectangle* ZoomTool::currentRectangle() const
{
    return WkModel::theModel()->zoomRect();
}

QWidget* ZoomTool::buildOptionsPanel()
{
    auto* actualPixels = new QPushButton(tr("Actual Pixels"));
    actualPixels->setToolTip(tr("Show image with no zoom"));
    actualPixels->setWhatsThis(
        tr("<p><b>Actual Pixels</b></p><p>Shows your image in its original form, with no zoom.</p>"));
    connect(actualPixels, &QPushButton::clicked, this, &ZoomTool::actualPixelsSignal);

    auto* fitScreen = new QPushButton(tr("Fit Screen"));
    fitScreen->setToolTip(tr("Zoom to fit image on screen"));
    fitScreen->setWhatsThis(tr("<p><b>Fit Screen</b></p><p>Adjusts the size of your image, automatically, to "
                               "fit on your screen.</p>"));
    connect(fitScreen, &QPushButton::clicked, this, &ZoomTool::fitScreenSignal);

    auto* panel = new QWidget;
    QHBoxLayout* row = newOptionsRow(panel);
    row->addWidget(actualPixels);
    row->addWidget(fitScreen);
    row->addStretch();
    return panel;
}

void ZoomTool::followAltKey(bool isAltDown)
{
    // Alt does not interrupt a drag.
    wantsZoomOut_ = isAltDown && !currentRectangle();
    updateMode();
}

void ZoomTool::followModifiers(const QMouseEvent* event)
{
    followAltKey(event->modifiers().testFlag(Qt::AltModifier));
}

void ZoomTool::updateMode()
{
    Mode mode = wantsZoomOut_ ? Mode::ZoomOut : Mode::ZoomIn;
    // Only the flag of the wanted direction counts: with Alt down and zooming out disabled, the
    // mode is Unavailable even if zooming in is possible.
    if (!(wantsZoomOut_ ? isZoomOutEnabled_ : isZoomInEnabled_))
        mode = Mode::Unavailable;
    // `cursor` reads `mode_`, so the new mode is stored before the announcement, which is skipped
    // when nothing has changed.
    if (std::exchange(mode_, mode) != mode)
        announceCursor();
}
