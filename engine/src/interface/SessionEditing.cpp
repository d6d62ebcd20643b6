// The operations that change a session's statuses, and how a cancelled one is taken back.

#include "interface/PxInSession.h"

#include "utility/PxInProgress.h"

#include <cstdint>
#include <new>

using namespace tarvik::utility;
using classification::isQualifier;

namespace {

constexpr float selectShare = 0.95f;
constexpr float fillSearchShare = 0.1f;

struct SelectMasks {
    PxPixelStatus write; ///< The bits of a pixel that take the new status.
    PxPixelStatus test;  ///< The bits of a pixel that decide whether it may change.
};

bool isAssignedClass(PxPixelStatus status)
{
    return status == PxStForeground || status == PxStBackground || status == PxStComplex;
}

SelectMasks masksFor(PxPixelStatus newStatus, PxPixelStatus changeable, int bySegments)
{
    // The exact eraser alone reaches under a forced edge.
    if (newStatus == PxStUnassigned && !isQualifier(changeable) && bySegments == PxSelectExact)
        return {PxStClasses, PxStClasses | PxStProtected};
    for (const PxPixelStatus qualifier : {PxStForcedEdge, PxStProtected}) {
        if (newStatus == qualifier || changeable == qualifier)
            return {qualifier, qualifier};
    }
    if (newStatus == PxStUnassigned || isAssignedClass(newStatus))
        return {PxStClasses, PxStClasses | PxStQualifiers};
    return {0, 0};
}

/// Callers open an action for a change of class, and for selecting a class in order to clean it.
bool belongsToAction(PxPixelStatus newStatus, PxPixelStatus changeable)
{
    if (newStatus == changeable)
        return isAssignedClass(newStatus);
    return !isQualifier(newStatus) && !isQualifier(changeable);
}

/// Keep or Delete, whichever comes first; 0 with neither.
PxPixelStatus firstPaintedClass(const ByteArray& status)
{
    for (int row = status.lbound(0); row <= status.ubound(0); ++row) {
        const std::uint8_t* line = rowPointer(status, row);
        for (int column = status.lbound(1); column <= status.ubound(1); ++column) {
            if (const PxPixelStatus painted = line[column] & (PxStForeground | PxStBackground))
                return painted;
        }
    }
    return 0;
}

/// Whether setting `statuses` into `status` would change nothing: they agree wherever neither is outside.
bool holdsStatusesOf(const ByteArray& status, const ByteArray& statuses)
{
    const Rect area = intersection(domainOf(status), domainOf(statuses));
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        const std::uint8_t* own = rowPointer(status, row);
        const std::uint8_t* given = rowPointer(statuses, row);
        for (int column = area.lbound(1); column <= area.ubound(1); ++column) {
            if (own[column] != given[column] && own[column] != PxStOutside && given[column] != PxStOutside)
                return false;
        }
    }
    return true;
}

} // namespace

template <typename Work>
PxStatus PxInSession::attempt(Rollback rollback, const Work& work)
{
    const auto checkpoint = history().checkpoint();
    PxStatus failure = PxCancelled;
    try {
        return work();
    } catch (const PxExCancel&) {
    } catch (const std::bad_alloc&) {
        failure = PxOutOfMemory;
    }
    if (rollback == Rollback::Action)
        classification_.rollBack();
    else
        history().rollBackTo(checkpoint, classification_);
    historyOwner().forgetSharedSelections();
    return failure;
}

void PxInSession::forgetSharedSelections()
{
    classification_.lastSelection.forget();
    for (PxInSession* child : children_) {
        if (child->editsParent())
            child->forgetSharedSelections();
    }
}

template <typename Edit>
PxStatus PxInSession::runEdit(const char* name, const PxInImage& image, Listener listener, Rollback rollback,
                              const Edit& edit)
{
    ByteArray status = statusArrayFor(image);
    PxInProgress sink(listener.callback, listener.userData, name, true);
    const PxStatus result = attempt(rollback, [&] {
        edit(status, Progress(&sink));
        return PxOk;
    });
    publishChangedRect();
    return result;
}

template <typename Edit>
PxStatus PxInSession::runAnalysedEdit(const char* name, const PxInImage& image, Listener listener,
                                      const Edit& edit)
{
    return hasAnalysis() ? runEdit(name, image, listener, Rollback::Action, edit) : PxNotAnalysed;
}

PxStatus PxInSession::select(const PxInImage& image, const PxSelection& selection, PxPixelStatus newStatus,
                             PxPixelStatus changeable, int bySegments, float tolerance, Listener listener)
{
    if (bySegments != PxSelectExact && !hasAnalysis())
        return PxNotAnalysed;
    const pellux::SelectionRegion stroke(selection);
    const SelectMasks masks = masksFor(newStatus, changeable, bySegments);
    const Rollback rollback = belongsToAction(newStatus, changeable) ? Rollback::Action : Rollback::OwnSteps;
    return runEdit("Select", image, listener, rollback, [&](ByteArray& status, Progress progress) {
        classification_.select(stroke.bounds(), stroke.mask(), status, bySegments, newStatus, masks.write,
                               changeable, masks.test, saturate<int>(tolerance),
                               progress.subRange(0, selectShare));
    });
}

PxStatus PxInSession::setStatus(const PxInImage& image, const ByteArray& statuses, Listener listener)
{
    return setStatusOf(statusArrayFor(image), statuses, listener);
}

PxStatus PxInSession::setStatusOf(ByteArray status, const ByteArray& statuses, Listener listener)
{
    PxInProgress sink(listener.callback, listener.userData, "SetStatus", true);
    return attempt(Rollback::OwnSteps, [&] {
        Progress progress(&sink);
        // Nothing takes back the qualifiers that it writes, so the last chance to cancel comes before them.
        progress.report(1);
        classification_.setStatus(status, statuses);
        publishChangedRect();
        return PxOk;
    });
}

PxStatus PxInSession::despeckle(const PxInImage& image, PxPixelStatus statusBits, int size, Listener listener)
{
    const PxStatus result =
        runAnalysedEdit("Despeckle selection", image, listener, [&](ByteArray& status, Progress progress) {
            classification_.despeckleSelection(status, statusBits, size, progress);
        });
    // A clean that filled no hole is no action: the one opened for it would be an undo step that does
    // nothing.
    if (result == PxOk && changedWidth == 0)
        history().dropEmptyAction();
    return result;
}

PxStatus PxInSession::smoothSelection(const PxInImage& image, const PxSelection* area, int strength,
                                      Listener listener)
{
    const pellux::SelectionRegion region(area ? *area : PxSelection{});
    return runAnalysedEdit("Smooth selection", image, listener, [&](ByteArray& status, Progress progress) {
        classification_.smoothSelection(region.bounds(), region.mask(), status, strength, progress);
    });
}

PxStatus PxInSession::autoComplex(const PxInImage& image, float amount, Listener listener)
{
    return runAnalysedEdit("Auto complex", image, listener, [&](ByteArray& status, Progress progress) {
        classification_.autoComplex(status, amount, progress);
    });
}

PxStatus PxInSession::autoComplexAlternative(const PxInImage& image, float amount, Listener listener)
{
    return runAnalysedEdit("Auto complex", image, listener, [&](ByteArray& status, Progress progress) {
        classification_.autoComplexAlternative(status, amount, progress);
    });
}

PxStatus PxInSession::autoFill(const PxInImage& image, const PxRect* area, std::uint8_t mode, float spread,
                               Listener listener)
{
    if (mode != PxFillAutomatic && mode != PxFillWithDelete && mode != PxFillWithKeep)
        return PxRefused;
    const Rect work = area ? intersection(pellux::boundsOf(*area), bounds()) : bounds();
    PxInProgress sink(listener.callback, listener.userData, "Auto fill", true);
    const PxStatus result = attempt(Rollback::Action, [&] {
        Progress progress(&sink);
        if (empty(work) || (area && isSubSession()))
            return PxRefused;
        ByteArray target = subArray(statusArrayFor(image), work);
        const PxPixelStatus painted = mode == PxFillAutomatic ? firstPaintedClass(target) : mode;
        progress.report(fillSearchShare);
        if (!painted)
            return PxRefused;
        classification_.autoFill(target, area ? &work : nullptr, painted, hasAnalysis() ? spread : 0,
                                 &history(), progress.subRange(fillSearchShare, 1));
        return PxOk;
    });
    publishChangedRect();
    return result;
}

PxStatus PxInSession::pullStatus(const PxInImage& image)
{
    if (!isSubSession())
        return PxRefused;
    // Without a mask the statuses are the parent's own already, and so is the history.
    if (!regionMask())
        publishChangedRect();
    else if (const PxStatus result = takeParentStatuses(image); result != PxOk)
        return result;
    // The caller opens its action on the parent. This one is what a cancel of the coming edit takes back.
    // Without a mask it is the parent's action too, which the caller opens again before the push.
    return attempt(Rollback::OwnSteps, [&] {
        history().startGroup();
        if (editsParent())
            history().holdOpenGroup(this);
        return PxOk;
    });
}

// A parent that is as the last push left it has given the copy nothing new, so the copy's latest selection
// still holds: the refinement of a patch's stroke works on it.
PxStatus PxInSession::takeParentStatuses(const PxInImage& image)
{
    ByteArray own = statusArrayFor(image);
    const ByteArray parents = parent_->statusImageFor(image);
    if (!holdsStatusesOf(own, parents))
        return setStatusOf(own, parents, {});
    publishChangedRect();
    return PxOk;
}

PxStatus PxInSession::pushStatus(const PxInImage& image)
{
    if (!isSubSession())
        return PxRefused;
    if (editsParent()) {
        // The statuses are the parent's already, and the edits are in its history.
        history().letGo(this);
        parent_->classification_.growChangedRegion(bounds());
        parent_->publishChangedRect();
        return PxOk;
    }
    const PxStatus result = parent_->setStatus(image, statusImageFor(image), {});
    // An action that holds nothing was opened for this push; one that holds steps is an earlier one.
    if (result != PxOk && parent_->history().isOpenGroupEmpty())
        parent_->classification_.rollBack();
    return result;
}

PxStatus PxInSession::undo(Listener listener)
{
    const PxInProgress sink(listener.callback, listener.userData, "Undo", false);
    classification_.undo();
    historyOwner().forgetSharedSelections();
    publishChangedRect();
    return PxOk;
}

PxStatus PxInSession::redo(Listener listener)
{
    const PxInProgress sink(listener.callback, listener.userData, "Redo", false);
    classification_.redo();
    historyOwner().forgetSharedSelections();
    publishChangedRect();
    return PxOk;
}
