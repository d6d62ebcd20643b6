#pragma once

// While a mask is generated the status map carries two marks, in place of separate masks: the region mark on
// the pixels of the running pass, and the done mark on those that are finished or excluded.

#include "utility/Utility.h"

#include <algorithm>
#include <cstdint>

namespace classification {

/// True for a status that the running pass is to blend: in its region, and not done yet.
constexpr bool isPending(std::uint8_t status)
{
    return (status & PxStMarks) == PxStRegionMark;
}

/// Whether any status inside `area` passes `test`.
template <typename Test>
bool anyStatus(const ByteArray& status, const Rect& area, Test test)
{
    for (int row = area.lbound(0); row <= area.ubound(0) && !empty(area); ++row) {
        const std::uint8_t* first = rowPointer(status, row) + area.lbound(1);
        if (std::any_of(first, first + widthOf(area), test))
            return true;
    }
    return false;
}

/// Replaces each status inside `area` by `rewrite(status)`.
template <typename Rewrite>
void rewriteStatuses(ByteArray& status, const Rect& area, Rewrite rewrite)
{
    for (int row = area.lbound(0); row <= area.ubound(0) && !empty(area); ++row) {
        std::uint8_t* first = rowPointer(status, row) + area.lbound(1);
        std::transform(first, first + widthOf(area), first, rewrite);
    }
}

} // namespace classification
