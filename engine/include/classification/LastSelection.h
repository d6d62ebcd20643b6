#pragma once

#include "classification/selectFrom.h"
#include "pellux.h"
#include "utility/Utility.h"

#include <cstdint>

namespace classification {

/// The change that the latest editing operation is making or made. With the selection map it is what
/// Auto complex, Despeckle and Smooth selection work on.
struct LastSelection {
    PxPixelStatus status = 0;     ///< The status that it writes.
    Rect domain = emptyRect();    ///< Bounds the pixels with a proposal; empty when there is no selection.
    int mode = PxSelectExact;     ///< A PxSelectMode.
    PxPixelStatus writeMask = 0;  ///< The status bits that it replaces.
    PxPixelStatus changeable = 0; ///< The statuses that it may overwrite: `wanted` of selectFrom().
    PxPixelStatus testMask = 0;   ///< The status bits that decide this: `mask` of selectFrom().
    /// The history's stepsAdded() after the latest operation on this selection. Once it has grown, another
    /// session that shares the history may have changed the pixels, and the proposals no longer hold.
    std::uint64_t historyMark = 0;
    bool madeLatestStep = false; ///< That operation recorded a step, which was then the latest.

    bool admits(PxPixelStatus current) const { return isReachable(current, changeable, testMask); }
    PxPixelStatus proposalFor(PxPixelStatus current) const { return withBits(current, status, writeMask); }

    /// Whether an entry of the selection map carries this selection's class.
    bool isSelected(PxPixelStatus proposal) const { return selectFrom(proposal, status, writeMask); }

    void forget() { domain = emptyRect(); }

    /// Grows the domain over the columns `first` to `last` of a row.
    void include(int row, int first, int last)
    {
        domain = boundingRect(domain, makeRect(row, first, row, last));
    }
};

} // namespace classification
