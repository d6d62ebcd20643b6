/*
 * Selects, activates and drags the document's objects with the mouse. A press picks a target,
 * activates it and records a drag; moves pass points to the target's shape, and `finishDrag` ends
 * the drag and tells the target. Other entry points call `finishDrag` before they pick or hand
 * over, so that no drag outlives the state it began in. The options row follows the active forced
 * edge, and is read again after each step here that may change which one that is.
 */
#include "tools/ArrowTool.h"

#include "document/ForcedEdge.h"
#include "document/WkModel.h"
#include "support/HelpLinks.h"
#include "tools/FeatherWidthRow.h"
#include "tools/ToolOptions.h"

#include <QMouseEvent>

#include <utility>

namespace {

/// The margin around an object that the view zooms to, as a share of the object's size.
constexpr double ZoomMargin = 0.05;

// Set from constructor to destructor, and null outside that time, which `commitPendingEdits`
// allows for.
ArrowTool* theArrowTool = nullptr;

// A null target counts as a miss. `target` is filled in only on a hit, so callers check `isHit`
// before they follow it.
ShapeHit hitTest(ArrowTarget* target, const ImagePointF& point)
{
    ShapeHit hit = target ? target->shape()->hitTest(point) : ShapeHit();
    if (hit.isHit())
        hit.target = target;
    return hit;
}

bool isOnOutline(const ShapeHit& hit)
{
    return hit.kind == ShapeHit::Kind::Vertex || hit.kind == ShapeHit::Kind::Edge;
}

// An inactive object shows the pointing hand, since a press would activate it; an active one shows
// the cursor of the part under the mouse.
Qt::CursorShape cursorOver(const ShapeHit& hit)
{
    if (!hit.isHit())
        return Qt::ArrowCursor;
    return hit.target->isActive() ? hit.cursorShape : Qt::PointingHandCursor;
}

void deactivateAll()
{
    WkModel::theModel()->setActiveRegion(nullptr);
    WkModel::theModel()->setActiveForcedEdge(nullptr);
}

} // namespace

ArrowTool::ArrowTool(const ToolPlacement& placement)
    : WkTool({"Select Tool", tr("Select Tool"), QIcon(":/images/tool_region_select.png"), tr("A")},
             placement),
      widthRow_(new FeatherWidthRow(/*persistent=*/false))
{
    theArrowTool = this;
    setHelpText(tr("<p>Use to select and activate objects such as <b>Patches</b> and <b>Forced Edges</b> "
                   "within an image.</p>") +
                learnMoreParagraph(HelpPage::Tools));
    setOptionsWidget(newLeftAlignedPage(widthRow_));
    connect(widthRow_, &FeatherWidthRow::featherWidthChanged, this, &ArrowTool::forcedEdgeWidthChangedSlot);
    updateWidthRow();
}

ArrowTool::~ArrowTool()
{
    theArrowTool = nullptr;
}

ArrowTool* ArrowTool::instance()
{
    return theArrowTool;
}

void ArrowTool::commitPendingEdits()
{
    if (theArrowTool)
        theArrowTool->finishDrag();
    // Comes after the drag has ended, so that the edges are resubmitted in their final shape.
    resubmitForcedEdges();
}

// Outlines win over interiors, and the active object wins within each kind. With the point inside
// active A and on the edge of B, the answer is B's edge; inside both, it is A.
ShapeHit ArrowTool::pick(const ImagePointF& point)
{
    const WkModel* model = WkModel::theModel();
    const ShapeHit onActive = hitTest(model->activeArrowTarget(), point);
    if (isOnOutline(onActive))
        return onActive;

    ShapeHit topmost;
    for (ArrowTarget* target : withoutDrafts(model->arrowTargets())) {
        const ShapeHit hit = hitTest(target, point);
        if (isOnOutline(hit))
            return hit;
        // Overwritten by each later interior hit, so the last target in the list wins, while the
        // first outline hit ends the search.
        if (hit.isHit())
            topmost = hit;
    }
    return onActive.isHit() ? onActive : topmost;
}

bool ArrowTool::lessByPixelSum(const ArrowTarget* a, const ArrowTarget* b)
{
    return a->shape()->pixelSum() < b->shape()->pixelSum();
}

void ArrowTool::activateArrowTargetAtSlot(const ImagePointF& point)
{
    // Ending a drag can reshape an object or remove it, so this comes before the pick.
    finishDrag();
    if (const ShapeHit hit = pick(point); hit.isHit())
        hit.target->activate();
    else
        deactivateAll();
    updateWidthRow();
}

Shape::Face ArrowTool::faceFor(const ArrowTarget* target) const
{
    return target->isActive() ? Shape::Face::Handles : Shape::Face::Plain;
}

void ArrowTool::toolMousePressEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (event->button() != Qt::LeftButton)
        return;
    finishDrag();

    ShapeHit hit = pick(point);
    if (hit.isHit()) {
        if (!hit.target->isActive())
            hit.target->activate();
        hit.target->shape()->startDrag(hit, point);
        // The last point starts as the pressed one, so a click without a move ends its drag where
        // it began.
        drag_ = Drag{hit, hit.target, point};
    } else {
        deactivateAll();
    }
    updateWidthRow();

    const Qt::CursorShape shape = cursorOver(hit);
    setCursorShape(shape == Qt::OpenHandCursor ? Qt::ClosedHandCursor : shape);
}

void ArrowTool::toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point)
{
    // With no button down, the release has been missed.
    if (drag_ && event->buttons() != Qt::NoButton && drag_->target && drag_->target->isActive()) {
        // Kept because `finishDrag` may be called without a mouse event, and ends the drag at this
        // point.
        drag_->lastPoint = point;
        drag_->target->shape()->dragTo(drag_->hit, point);
        return;
    }
    finishDrag();
    setCursorShape(cursorOver(pick(point)));
}

void ArrowTool::toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF&)
{
    // `buttons` no longer holds the released button. Letting go of the right one while the left is
    // down keeps the drag; once no button is down, any release ends it.
    if (event->button() == Qt::LeftButton || event->buttons() == Qt::NoButton)
        finishDrag();
}

void ArrowTool::toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF&)
{
    const ArrowTarget* active = WkModel::theModel()->activeArrowTarget();
    if (event->button() != Qt::LeftButton || !active)
        return;
    const ImageRectF bounds = active->shape()->boundingRect();
    // Added on every side: an object of 200 by 100 gets margins of 10 and 5, and the view is asked
    // for 220 by 110.
    const QSizeF margin = bounds.size() * ZoomMargin;
    emit zoomToRectSignal(
        bounds.adjusted(-margin.width(), -margin.height(), margin.width(), margin.height()));
}

void ArrowTool::toolEscapeEvent()
{
    finishDrag();
    WkTool::toolEscapeEvent();
    updateWidthRow();
}

void ArrowTool::install(WkTool* previous)
{
    WkTool::install(previous);
    updateWidthRow();
}

void ArrowTool::uninstall(WkTool* next)
{
    commitPendingEdits();
    WkTool::uninstall(next);
}

void ArrowTool::finishDrag()
{
    // Emptied before anything is called, so that a nested call finds no drag and does not end this
    // one twice.
    std::optional<Drag> drag = std::exchange(drag_, std::nullopt);
    const auto isInDocument = [&] {
        return drag->target && WkModel::theModel()->hasArrowTarget(drag->target);
    };
    // The test for a drag must come first, since `isInDocument` dereferences it. A target that has
    // left the document gets no `endDrag`.
    if (!drag || !isInDocument())
        return;

    // Puts back the cursor of the hit, which the press may have turned into a closed hand.
    setCursorShape(drag->hit.cursorShape);
    if (drag->target->shape()->endDrag(drag->hit, drag->lastPoint))
        drag->target->reshaped();
    // A patch that was dragged off the image may be gone already.
    if (isInDocument())
        drag->target->announceIfRegion();
}

void ArrowTool::setCursorShape(Qt::CursorShape shape)
{
    // `exchange` stores the new shape and returns the old one, so moves over the same part
    // announce nothing.
    if (std::exchange(cursorShape_, shape) != shape)
        announceCursor();
}

void ArrowTool::updateWidthRow()
{
    if (!widthRow_)
        return;
    const ForcedEdge* edge = WkModel::theModel()->activeForcedEdge();
    widthRow_->setEnabled(edge != nullptr);
    widthRow_->setVisible(edge != nullptr);
    if (edge)
        widthRow_->setFeatherWidth(edge->width());
}

void ArrowTool::forcedEdgeWidthChangedSlot(int width)
{
    // The width goes to the edge that is active now; with none, the change is dropped.
    if (ForcedEdge* edge = WkModel::theModel()->activeForcedEdge())
        edge->setWidth(width);
}
