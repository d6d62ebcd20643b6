// The model's lists of objects, the active one among them, and the tools' rectangles.

#include "document/DocumentHost.h"
#include "document/ForcedEdge.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/shapes/Rectangle.h"

#include <QAction>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// With no target the size is -1 by -1, which exists() rejects, while a flat line of size 0 still
// passes.
ImageRectF outlineOf(const ArrowTarget* target)
{
    return target ? target->shape()->drawnRect() : ImageRectF(0, 0, -1, -1);
}

/// A straight line has an outline, though it has no area.
bool exists(const ImageRectF& outline)
{
    return outline.width() >= 0 && outline.height() >= 0;
}

} // namespace

QList<ArrowTarget*> WkModel::arrowTargets() const
{
    return QList<ArrowTarget*>(regions_.begin(), regions_.end()) +
           QList<ArrowTarget*>(forcedEdges_.begin(), forcedEdges_.end());
}

bool WkModel::hasArrowTarget(const ArrowTarget* target) const
{
    // Compares pointers without following them, so a null or unlisted target simply gives false.
    return arrowTargets().contains(target);
}

void WkModel::addRegion(WkRegion* patch)
{
    regions_.append(patch);
}

void WkModel::removeRegion(WkRegion* patch)
{
    // A null or already removed patch is not in the list and ends here, so deleteActiveRegionSlot
    // need not check for an active one.
    if (!regions_.removeOne(patch))
        return;
    patch->segmentationStuff().cancelPendingAnalysis();
    patch->deactivate();
    if (const ImageRectF outline = outlineOf(patch); exists(outline))
        emit rectDirty(outline, DirtyHint::Outline);
    patch->endSubSession(patch);
}

void WkModel::addForcedEdge(ForcedEdge* edge)
{
    forcedEdges_.append(edge);
}

void WkModel::removeForcedEdge(ForcedEdge* edge)
{
    // The returned owner is dropped at once, which deletes the edge.
    takeForcedEdge(edge);
}

// Ownership passes to the caller, since the list holds bare pointers; an edge not in the list
// gives null and changes nothing.
std::unique_ptr<ForcedEdge> WkModel::takeForcedEdge(ForcedEdge* edge)
{
    if (!forcedEdges_.removeOne(edge))
        return nullptr;
    if (edge->isActive())
        edge->deactivate();
    else
        announceOutlineChange(edge, nullptr);
    return std::unique_ptr<ForcedEdge>(edge);
}

void WkModel::putBackForcedEdge(ForcedEdge* listed, qsizetype index, bool active)
{
    // Undoes the parent that KeptEdge set, as the edge belongs to the list again.
    listed->setParent(nullptr);
    // The index dates from before the edge was taken, and the list may have shrunk since: index 4
    // in a list of 2 becomes 2, the end.
    forcedEdges_.insert(std::clamp<qsizetype>(index, 0, forcedEdges_.size()), listed);
    // The commands after it may have cleared its stamp.
    listed->stampWithdrawn();
    if (active)
        listed->activate();
    else
        announceOutlineChange(nullptr, listed);
}

void WkModel::deleteAllArrowTargets()
{
    // Each removal shortens the list, so the first entry is taken anew rather than iterating over
    // a list that changes.
    while (!regions_.isEmpty())
        removeRegion(regions_.first());
    while (!forcedEdges_.isEmpty())
        removeForcedEdge(forcedEdges_.first());
}

void WkModel::addBrushing(WkBrushing* stroke)
{
    brushings_.append(stroke);
}

void WkModel::removeBrushing(WkBrushing* stroke)
{
    brushings_.removeOne(stroke);
}

ArrowTarget* WkModel::activeArrowTarget() const
{
    // The order of the two tests decides nothing, as setting either kind of target active first
    // clears the other.
    if (activeRegion_)
        return activeRegion_;
    return activeForcedEdge_;
}

SegmentationStuff* WkModel::currentSegmentationStuff() const
{
    return activeRegion_ ? &activeRegion_->segmentationStuff() : imageSmeg_.get();
}

BlendingStuff* WkModel::currentBlendingStuff() const
{
    return activeRegion_ ? &activeRegion_->blendingStuff() : imageBlendage_.get();
}

WkRegion* WkModel::setActiveRegion(WkRegion* patch, Deactivation deactivation)
{
    // Only a real patch clears the forced edge. Were null to do so too, this and
    // setActiveForcedEdge could undo each other's work.
    if (patch)
        setActiveForcedEdge(nullptr);

    WkRegion* old = activeRegion_;
    // Setting the active patch again repeats the signal but leaves list order, actions and
    // outlines alone.
    if (patch != old)
        switchActiveRegion(old, patch);
    else if (patch)
        emit activeRegionChanged(patch);

    if (!patch && deactivation == Deactivation::Announced)
        emit activeRegionReady(nullptr);
    return old;
}

void WkModel::switchActiveRegion(WkRegion* from, WkRegion* to)
{
    // The active patch trades places with the last one: with A, B, C listed, activating A gives C,
    // B, A. Null is not found and moves nothing.
    if (const qsizetype place = regions_.indexOf(to); place >= 0)
        regions_.swapItemsAt(place, regions_.size() - 1);
    // Set ahead of the signal and of updatePatchActions, which reads it.
    activeRegion_ = to;
    emit activeRegionChanged(to);

    updatePatchActions();
    if (to)
        giveDeleteKeyTo(deleteRegionAction_);
    // Outside the two outlines too, where the edges of the one may be drawn and those of the other not.
    if (DocumentHost::current().isShowVectorEdgesChecked() && edgesShownWith(from) != edgesShownWith(to))
        signalDirtyImageSlot();
    announceOutlineChange(from, to);
}

const SegmentationStuff* WkModel::edgesShownWith(const WkRegion* patch) const
{
    // Two patches that are both unchecked yield the same pointer, so switching between them does
    // not redraw the whole image.
    return patch && patch->segmentationStuff().isChecked() ? &patch->segmentationStuff() : imageSmeg_.get();
}

void WkModel::setActiveForcedEdge(ForcedEdge* edge)
{
    if (edge)
        setActiveRegion(nullptr);
    if (edge == activeForcedEdge_)
        return;

    const ForcedEdge* old = std::exchange(activeForcedEdge_, edge);
    deleteForcedEdgeAction_->setEnabled(edge != nullptr);
    announceOutlineChange(old, edge);
    if (edge)
        giveDeleteKeyTo(deleteForcedEdgeAction_);
}

void WkModel::announceActiveRegionReady(WkRegion* patch)
{
    emit activeRegionReady(patch);
}

void WkModel::announceOutlineChange(const ArrowTarget* from, const ArrowTarget* to)
{
    const ImageRectF before = outlineOf(from);
    const ImageRectF after = outlineOf(to);
    // Overlapping outlines go out as one area: 0 to 10 and 5 to 15 on both axes give 0 to 15.
    // Separate ones are sent singly, sparing the space between.
    if (exists(before) && exists(after) && before.intersects(after)) {
        emit rectDirty(before.united(after), DirtyHint::Outline);
        return;
    }
    for (const ImageRectF& outline : {before, after}) {
        if (exists(outline))
            emit rectDirty(outline, DirtyHint::Outline);
    }
}

void WkModel::setTestRenderRect(const ImagePointF& corner)
{
    // Dropped first so that the old rectangle's area is announced; plain assignment would replace
    // it silently.
    clearTestRenderRect();
    testRenderRect_ = std::make_unique<ov::Rectangle>(corner, ov::Rectangle::Snap::ToWorkingPixels);
}

void WkModel::clearTestRenderRect()
{
    dropToolRect(testRenderRect_);
}

void WkModel::setZoomRect(const ImagePointF& corner)
{
    clearZoomRect();
    zoomRect_ = std::make_unique<ov::Rectangle>(corner, ov::Rectangle::Snap::Off);
}

void WkModel::clearZoomRect()
{
    dropToolRect(zoomRect_);
}

void WkModel::dropToolRect(std::unique_ptr<ov::Rectangle>& rect)
{
    // Moved out before the signal, so a slot that runs at once finds the member already null,
    // while the bounds can still be read here.
    const std::unique_ptr<ov::Rectangle> dropped = std::move(rect);
    if (dropped && !dropped->boundingRect().isEmpty())
        emit rectDirty(dropped->boundingRect(), DirtyHint::Edit);
}
