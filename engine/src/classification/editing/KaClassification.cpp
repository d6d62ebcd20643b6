/*
 * Turns proposals into status changes. proposeOver() writes statuses into selectionMap and grows a
 * rectangle around them; recordStatusChange() and recordAnyStatusChange() hand that map to
 * commit(), limited to the domain and write mask of lastSelection. commit() builds a step, adds it
 * to a history if there is one, and applies it. setStatus() takes the same path from a given
 * array, while statusFromAlpha() writes its target directly.
 */
#include "classification/KaClassification.h"

#include "classification/KaUndoModifyStatus.h"
#include "classification/editing/runs.h"
#include "morphology/domains.h"

#include <iostream>
#include <memory>

namespace classification {
namespace {

/// Writes the bits `bits` of `newValues` into `target` over `area`, except where either array holds 0.
void copyBits(const ByteArray& newValues, ByteArray& target, const Rect& area, PxPixelStatus bits)
{
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        const std::uint8_t* from = rowPointer(newValues, row);
        std::uint8_t* to = rowPointer(target, row);
        for (int column = area.lbound(1); column <= area.ubound(1); ++column) {
            if (from[column] != 0 && to[column] != 0)
                to[column] = withBits(to[column], from[column], bits);
        }
    }
}

/// Records and applies the change in which `target` takes the bits `writeMask` from `newValues` over `area`.
/// All that can fail comes before the first pixel changes. With `unlessIdle`, a change of classes alone that
/// would change no pixel is neither recorded nor applied, and the answer is false.
bool commit(KaClassification& classification, const ByteArray& newValues, ByteArray& target, const Rect& area,
            PxPixelStatus writeMask, KaUndoHistory* history, bool unlessIdle = false)
{
    // Qualifiers change outside the history, so a step that held them would flip them back over a later
    // change.
    const PxPixelStatus unrecorded = history ? writeMask & PxStQualifiers : 0;
    // The step is measured against the target as it stands now and later flips bits in those same
    // pixels, so nothing may change them before redo().
    const auto step =
        std::make_shared<KaUndoModifyStatus>(newValues, subArray(target, area), writeMask, unrecorded);
    // With qualifiers in the mask, a step without differences proves nothing, since their changes
    // on classified pixels may have been left out of it.
    if (unlessIdle && (writeMask & PxStQualifiers) == 0 && step->changesNothing())
        return false;
    if (history)
        history->add(step);
    step->redo(classification);
    // Comes after redo(): where a pixel gains or loses its class, the step holds the qualifiers
    // too, and flipping bits that were already copied would turn them back.
    if (unrecorded)
        copyBits(newValues, target, area, unrecorded);
    return true;
}

} // namespace

KaClassification::KaClassification(const ColourArray<std::uint8_t>& pixels,
                                   KaClassification* parentClassification, bool analysesItself,
                                   KaUndoHistory* sharedHistory)
    : parent(parentClassification), ownAnalysis(analysesItself), image(pixels),
      undoHistory(sharedHistory ? *sharedHistory : ownHistory)
{
    settings.colourBits = 5;
    settings.featureTolerance = 1.1f;
    settings.imageTolerance = 2;
    settings.focus = 0;
    settings.interpolation = 0;
    settings.spacing = 8;
    settings.overlap = 1;
    settings.edgeWidth = 2;
    resetSelectionMap();
}

void KaClassification::resetSelectionMap()
{
    resize(paddedSelectionMap, morphology::expand(imageDomain(), 1));
    // The view has to be taken anew after the resize, which may move the storage.
    selectionMap.reference(subArray(paddedSelectionMap, imageDomain()));
    padd(paddedSelectionMap, imageDomain(), 1);
}

void KaClassification::growChangedRegion(const Rect& area)
{
    changedRegion = boundingRect(changedRegion.value_or(emptyRect()), area);
}

void KaClassification::proposeOver(int row, int first, int last, const ByteArray& status,
                                   PxPixelStatus wanted, PxPixelStatus newStatus)
{
    proposeOver(row, first, last, status, wanted, newStatus, lastSelection.domain);
}

void KaClassification::proposeOver(int row, int first, int last, const ByteArray& status,
                                   PxPixelStatus wanted, PxPixelStatus newStatus, Rect& reached)
{
    const PxPixelStatus writeMask = lastSelection.writeMask;
    const auto isWanted = [&](PxPixelStatus current) {
        return isReachable(current, wanted, lastSelection.testMask);
    };
    std::uint8_t* proposals = rowPointer(selectionMap, row);
    forEachRunWhere(rowPointer(status, row), first, last, isWanted, [&](int from, int to) {
        for (int column = from; column <= to; ++column)
            proposals[column] = withBits(proposals[column], newStatus, writeMask);
        reached = boundingRect(reached, makeRect(row, from, row, to));
    });
}

// Without a history the change is applied but leaves no step to undo. The selection is marked only
// for undoHistory, because the mark counts the steps of that history.
void KaClassification::recordStatusChange(ByteArray& target, KaUndoHistory* history)
{
    if (empty(lastSelection.domain))
        return;
    commit(*this, selectionMap, target, lastSelection.domain, lastSelection.writeMask, history);
    if (history == &undoHistory)
        markSelection(true);
}

// Answers false for an empty domain or an idle change, and the mark then stays as it was.
bool KaClassification::recordAnyStatusChange(ByteArray& target)
{
    if (empty(lastSelection.domain) || !commit(*this, selectionMap, target, lastSelection.domain,
                                               lastSelection.writeMask, &undoHistory, true))
        return false;
    markSelection(true);
    return true;
}

// Has to follow the adding of the step, so that the count includes it: if the step is the fifth,
// the mark is 5, and a sixth added elsewhere makes the selection stale.
void KaClassification::markSelection(bool recordedStep)
{
    lastSelection.historyMark = undoHistory.stepsAdded();
    lastSelection.madeLatestStep = recordedStep;
}

void KaClassification::forgetStaleSelection()
{
    if (lastSelection.historyMark != undoHistory.stepsAdded())
        lastSelection.forget();
}

void KaClassification::setStatus(ByteArray& target, const ByteArray& source)
{
    constexpr PxPixelStatus allBits = 0xFF;
    const Rect area = intersection(domainOf(target), domainOf(source));
    if (empty(area))
        return;
    // Pixels that hold 0 in either array keep their value, even with all bits in the mask.
    commit(*this, source, target, area, allBits, &undoHistory);
    lastSelection.forget();
}

// Fills pixels that hold 0 as well and records no step, so undoing cannot bring back the earlier
// statuses.
void KaClassification::statusFromAlpha(ByteArray& target)
{
    const Rect area = imageDomain();
    const float opaque = PixelFormat<1>::maximum * opaqueFraction;
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        const Colour8* pixels = rowPointer(image, row);
        std::uint8_t* statuses = rowPointer(target, row);
        for (int column = area.lbound(1); column <= area.ubound(1); ++column)
            statuses[column] = pixels[column].alpha() >= opaque ? PxStUnassigned : PxStOutside;
    }
    growChangedRegion(area);
}

int KaClassification::notYetImplemented()
{
    std::cerr << "src/classification/kaClassification: 4530: Not yet implemented!" << std::endl;
    return PxRefused;
}

} // namespace classification
