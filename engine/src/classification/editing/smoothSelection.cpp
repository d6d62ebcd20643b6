#include "classification/KaClassification.h"

#include "classification/KaUndoLastStep.h"
#include "morphology/domains.h"
#include "morphology/smoothPartition.h"

#include <memory>

namespace classification {
namespace {

/// 1 where the selection lies once it is smoothed, 0 elsewhere; covers at least `area`.
ByteArray smoothedOutline(const ByteArray& selectionMap, const Rect& area, int size)
{
    constexpr int smoothingBorder = 2;
    const Rect smoothed = morphology::expand(area, size / 2 + 1);
    ByteArray partition = createFilledArray<std::uint8_t>(morphology::expand(smoothed, smoothingBorder), 0);
    subArray(partition, area) = subArray(selectionMap, area) > 0;
    morphology::smoothPaddedPartition(partition, smoothed, float(size) * 0.5f);
    return partition;
}

/// What a pixel becomes when the smoothed selection is laid over the unsmoothed one.
PxPixelStatus proposalOverOldSelection(const LastSelection& selection, PxPixelStatus current, bool isInside,
                                       bool wasInside)
{
    if (!isInside)
        return wasInside ? withBits(current, PxStUnassigned, selection.writeMask) : 0;
    // Keep and Delete do not take from each other.
    const int wanted =
        selection.status == PxStComplex ? PxStClasses : selection.status | PxStUnassigned | PxStComplex;
    return isReachable(current, wanted, selection.testMask) ? selection.proposalFor(current) : 0;
}

} // namespace

void KaClassification::smoothSelection(const KaBounds<2>& bounds, const ByteArray* mask, ByteArray& target,
                                       int size, Progress progress)
{
    forgetStaleSelection();
    // Smoothing a forced edge or a protection would put a qualifier into the history.
    if (empty(lastSelection.domain) || (lastSelection.writeMask & PxStClasses) == 0)
        progress.report(1);
    else if (size > 0)
        smoothLastSelection(bounds, mask, target, size, !empty(bounds), progress);
}

void KaClassification::smoothLastSelection(const Rect& bounds, const ByteArray* mask, ByteArray& target,
                                           int size, bool restricted, Progress progress)
{
    // A selection that changed nothing has no step of its own: the latest one belongs to something else.
    if (restricted && lastSelection.madeLatestStep) {
        const auto takeBack = std::make_shared<KaUndoLastStep>(undoHistory.latestStep());
        undoHistory.add(takeBack);
        takeBack->redo(*this);
    }

    const Rect area = lastSelection.domain;
    const ByteArray partition = smoothedOutline(selectionMap, area, size);
    progress.report(0.4f);

    const auto isKept = [&](int row, int column) {
        return contains(bounds, row, column) && (!mask || (*mask)(row, column) != 0);
    };
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        const std::uint8_t* inside = rowPointer(partition, row);
        const std::uint8_t* statuses = rowPointer(target, row);
        std::uint8_t* proposals = rowPointer(selectionMap, row);
        for (int column = area.lbound(1); column <= area.ubound(1); ++column) {
            const PxPixelStatus current = statuses[column];
            const bool wasInside = proposals[column] != 0;
            const bool isInside = inside[column] != 0 || (wasInside && isKept(row, column));
            if (restricted)
                proposals[column] =
                    isInside && lastSelection.admits(current) ? lastSelection.proposalFor(current) : 0;
            else
                proposals[column] = proposalOverOldSelection(lastSelection, current, isInside, wasInside);
        }
    }
    recordStatusChange(target, &undoHistory);
    progress.report(1);
}

} // namespace classification
