/*
 * Turns the canvas's mouse, tablet, menu and drag events into calls on the current tool, and keeps
 * the brush outline under the pointer. Mouse events meet in `passToTool`, which moves the outline,
 * checks that the tool may act and hands it the event with an image point. The outline's place is
 * kept in `outline_`, and `updateBrushOutline` has its old and new areas repainted. A left release
 * that reached only the window is noticed by `eventFilter` and takes the usual path a little
 * later.
 */
#include "view/WkZoomWidget.h"

#include "document/WkModel.h"
#include "files/ReceivedImages.h"
#include "support/OvAppPrefsStore.h"
#include "tools/BrushingTool.h"
#include "view/BrushOutline.h"
#include "view/ViewHost.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWindow>

#include <utility>

namespace {

/// The current tool if it is a brush, else null.
const WkTool* currentBrush()
{
    const WkTool* tool = WkTool::currentTool();
    return tool && tool->showsBrushOutline() ? tool : nullptr;
}

// Needed wherever the tool may miss the release of the button: when a dialog blocks the window,
// before a context menu opens, and on a move without the left button.
void interruptDrag()
{
    if (WkTool* tool = WkTool::currentTool())
        tool->interruptDrag();
}

// The list is taken by value so that null entries can be struck out. The separator is added only
// if an action is left, so the menu does not end in a bare line.
void addPanelActions(QMenu& menu, QList<QAction*> actions)
{
    actions.removeAll(nullptr);
    if (!actions.isEmpty()) {
        menu.addSeparator();
        menu.addActions(actions);
    }
}

void fillPatchMenu(QMenu& menu, const WkModel& model)
{
    menu.addActions({model.autoFillKeepAction(), model.autoFillDeleteAction(), model.previewCutoutAction()});
    menu.addSeparator();
    menu.addActions({model.deleteRegionAction(), model.clearMaskAction(), model.protectAction()});
    addPanelActions(
        menu, {ViewHost::current().patchPropertiesAction(), ViewHost::current().colourWorkspaceAction()});
}

void fillImageMenu(QMenu& menu)
{
    menu.addActions(ViewHost::current().imageActions());
    addPanelActions(menu, {ViewHost::current().colourWorkspaceAction()});
}

} // namespace

bool WkZoomWidget::event(QEvent* event)
{
    // A key has opened a dialog, which takes the mouse.
    if (event->type() == QEvent::WindowBlocked)
        interruptDrag();
    return QWidget::event(event);
}

bool WkZoomWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The toolkit forgets at times which widget a press went to, as when that widget was hidden meanwhile,
    // and then gives the release to no widget. The window still hears of it.
    if (event->type() != QEvent::MouseButtonRelease ||
        watched != static_cast<QObject*>(window()->windowHandle()))
        return false;
    const auto* release = static_cast<QMouseEvent*>(event);
    // For a release, `buttons()` holds what is still down afterwards, so the left button must be
    // missing from it.
    if (release->button() == Qt::LeftButton && !release->buttons().testFlag(Qt::LeftButton)) {
        // The filter runs before the canvas can get this release. The call is therefore queued: if
        // the canvas does get it, `mouseReleaseEvent` clears the flag first and `passLostRelease`
        // finds nothing to do.
        awaitsRelease_ = true;
        QMetaObject::invokeMethod(
            this, [this, at = release->globalPosition()] { passLostRelease(at); }, Qt::QueuedConnection);
    }
    return false;
}

void WkZoomWidget::passLostRelease(const QPointF& globalPosition)
{
    // The tool may have changed or let go since the call was queued. The flag is cleared in any
    // case, so one release is made up at most once.
    const WkTool* tool = WkTool::currentTool();
    if (!std::exchange(awaitsRelease_, false) || !tool || tool->buttonState() == WkTool::ButtonState::Up)
        return;
    // Built as the canvas would have received it, with the position mapped to the widget and no
    // button left down, so that it passes through the same handler as a real one.
    QMouseEvent release(QEvent::MouseButtonRelease, mapFromGlobal(globalPosition), globalPosition,
                        Qt::LeftButton, Qt::NoButton, QGuiApplication::keyboardModifiers());
    mouseReleaseEvent(&release);
}

void WkZoomWidget::mousePressEvent(QMouseEvent* event)
{
    // Kept for `mouseDoubleClickEvent`, which measures from here how far apart two clicks were.
    if (event->button() == Qt::LeftButton)
        leftPressPosition_ = event->pos();
    passToTool(event, &WkTool::toolMousePressEvent);
}

void WkZoomWidget::mouseMoveEvent(QMouseEvent* event)
{
    passToTool(event, &WkTool::toolMouseMoveEvent);
}

void WkZoomWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        awaitsRelease_ = false;
    passToTool(event, &WkTool::toolMouseReleaseEvent);
}

void WkZoomWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Two quick clicks some way apart are two dabs or two corners, not a double click.
    const int distance = (event->pos() - leftPressPosition_).manhattanLength();
    // A double click comes in place of the second press, so the tool would miss a press if it were
    // not made here. With a drag distance of 10, clicks at (100, 100) and (106, 105) are 6 + 5 =
    // 11 apart and count as two presses.
    if (event->buttons().testFlag(Qt::LeftButton) && distance >= QApplication::startDragDistance()) {
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers());
        mousePressEvent(&press);
    } else {
        passToTool(event, &WkTool::toolMouseDoubleClickEvent);
    }
}

// The outline follows the pointer even without a tool or with one that may not act. Such a tool
// gets neither the button tracking nor the handler, and only a press beeps, since moves would beep
// without end.
void WkZoomWidget::passToTool(QMouseEvent* event, ToolHandler handler)
{
    // The button was let go while a menu had the mouse.
    if (event->type() == QEvent::MouseMove && !event->buttons().testFlag(Qt::LeftButton))
        interruptDrag();
    showBrushAt(event->pos());
    WkTool* tool = WkTool::currentTool();
    if (!tool)
        return;

    const bool isPress = event->type() == QEvent::MouseButtonPress;
    if (!tool->isAllowed() || !tool->isUsableInCurrentView()) {
        if (isPress)
            QApplication::beep();
        return;
    }
    tool->trackMouseButton(event);
    if (isPress && tool->clearsPatchPreviewOnPress())
        clearPatchPreview();
    (tool->*handler)(event, imagePointAt(event->pos()));
}

// With the image's corner at (30, 10) and a zoom of 2, position (51, 40) gives the offset (21, 30)
// and the image point (10.5, 15). The offset becomes a `QPointF` before it is scaled, which keeps
// the half. Nothing is clamped: a position in the margin gives a point outside the image.
ImagePointF WkZoomWidget::imagePointAt(QPoint position) const
{
    return QPointF(position - imageRect_.topLeft()) * (1 / zoomFactor_);
}

void WkZoomWidget::tabletEvent(QTabletEvent* event)
{
    const bool scalesBrush = OvAppPrefsStore::instance()->useTabletPressure() && currentBrush() &&
                             event->pointerType() == QPointingDevice::PointerType::Pen;
    // The pressure is set before the mouse event that follows, so the tool works with the new
    // value.
    if (scalesBrush && event->pressure() != lastTabletPressure_) {
        lastTabletPressure_ = event->pressure();
        BrushingTool::setTabletPressure(lastTabletPressure_);
    }
    event->ignore(); // So that the mouse event that is made from it follows.
}

void WkZoomWidget::leaveEvent(QEvent*)
{
    outline_.pointerOver = false;
    updateBrushOutline();
}

// When the canvas moves from (0, 0) to (-40, 0), a resting pointer is 40 pixels further into it,
// so 40 is added to the offset. A global point needs no such shift, because `brushOutlinePos` maps
// it afresh.
void WkZoomWidget::moveEvent(QMoveEvent* event)
{
    update();
    if (outline_.pointerOver && !outline_.global) {
        outline_.point += event->oldPos() - event->pos(); // The pointer has stayed where it was.
        updateBrushOutline();
    } else if (lastOutlineRect_.isValid()) {
        updateBrushOutline();
    }
}

void WkZoomWidget::toolChangedSlot(const WkTool* tool)
{
    setCursor(tool ? tool->cursor() : QCursor(Qt::ArrowCursor));
    update();
}

// The outline comes last because `updateBrushOutline` may replace the cursor set here, as with the
// crosshair while the pointer is away.
void WkZoomWidget::cursorChangedSlot(const QCursor* cursor)
{
    if (cursor)
        setCursor(*cursor);
    updateBrushOutline();
}

void WkZoomWidget::showBrushAt(QPoint position)
{
    outline_ = {.global = false, .pointerOver = true, .point = position - imageRect_.topLeft()};
    updateBrushOutline();
}

// While the size slider is held down the outline shows without the pointer, so that the new size
// can be seen. Before a tab is announced, `viewTab_` is empty and equals no tab.
bool WkZoomWidget::showsBrushOutline() const
{
    return currentBrush() && viewTab_ == ViewTab::Workspace &&
           (outline_.pointerOver || BrushingTool::isBrushSizeSliderDown());
}

QPoint WkZoomWidget::brushOutlinePos() const
{
    return outline_.global ? mapFromGlobal(outline_.point) - imageRect_.topLeft() : outline_.point;
}

// Must run while `imageRect_` still has the corner that the offset was measured from. A second
// call changes nothing, and the next `showBrushAt` returns to an offset.
void WkZoomWidget::keepOutlineUnderPointer()
{
    if (outline_.pointerOver && !outline_.global)
        outline_ = {
            .global = true, .pointerOver = true, .point = mapToGlobal(outline_.point + imageRect_.topLeft())};
}

void WkZoomWidget::updateBrushOutline()
{
    const WkTool* brush = currentBrush();
    if (showsBrushOutline()) {
        setCursor(brush->cursor().shape());
        const QRect area = BrushOutline(*this).widgetArea();
        // Overlapping areas are repainted as one rectangle. For distant ones the union would also
        // take in all that lies between them, so they are requested separately.
        if (area.intersects(lastOutlineRect_)) {
            update(area | lastOutlineRect_);
        } else {
            update(area);
            update(lastOutlineRect_);
        }
    } else {
        // Emptying the rectangle makes this erase the outline once; later calls pass an empty
        // area, which repaints nothing.
        update(std::exchange(lastOutlineRect_, QRect()));
    }
    // The brush's own cursor is blank, which would leave nothing to see until the returning pointer first
    // moves.
    if (brush && !outline_.pointerOver)
        setCursor(BrushOutline::crosshairCursor(brush->brushOutlineColour()));
}

// The signal goes out before the model is asked what is active, because its receivers may change
// that, and the answer picks the menu: a patch comes before a forced edge, and the image menu is
// for neither.
void WkZoomWidget::contextMenuEvent(QContextMenuEvent* event)
{
    WkModel* model = WkModel::theModel();
    if (!model->sourceImage() || viewTab_ != ViewTab::Workspace)
        return;
    interruptDrag();
    emit activateArrowTargetAt(imagePointAt(event->pos()));

    QMenu menu(window());
    const bool isForPatch = model->activeRegion() != nullptr;
    if (isForPatch)
        fillPatchMenu(menu, *model);
    else if (model->activeForcedEdge())
        menu.addAction(model->deleteForcedEdgeAction());
    else
        fillImageMenu(menu);
    menu.exec(event->globalPos());

    // Runs however the menu was closed. The active patch is asked for again, since an action may
    // have changed it while the menu was open.
    if (isForPatch)
        model->announceActiveRegionReady(model->activeRegion());
}

void WkZoomWidget::dragEnterEvent(QDragEnterEvent* event)
{
    imageViewDragEnter(event);
}

void WkZoomWidget::dragMoveEvent(QDragMoveEvent* event)
{
    imageViewDragMove(event);
}

void WkZoomWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    imageViewDragLeave(event);
}

// The point passed along is the default (0, 0), wherever the drop landed.
void WkZoomWidget::dropEvent(QDropEvent* event)
{
    imageViewDrop(event, QPointF());
}
