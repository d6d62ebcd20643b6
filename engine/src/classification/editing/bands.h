#pragma once

// Edits of a large area scan it row by row. The scans whose rows are independent share out bands of rows,
// and what each band finds is joined in band order, so that the result is the one of a single pass.

#include "utility/Threads.h"
#include "utility/Utility.h"

#include <algorithm>
#include <vector>

namespace classification {

/// Calls `scan(band)` for bands of whole rows that together cover `area`, side by side, and returns what each
/// gave, from the top band down. A small area makes one band.
template <typename Scan>
auto scanInBands(const Rect& area, Scan scan) -> std::vector<decltype(scan(area))>
{
    using Part = decltype(scan(area));
    if (empty(area))
        return {};
    constexpr int bandsPerWorker = 2;
    const int workers = threads::workersFor(std::size_t(areaOf(area)));
    const int bandCount = std::min(heightOf(area), workers == 1 ? 1 : workers * bandsPerWorker);
    std::vector<Part> parts(bandCount);
    threads::parallelFor(bandCount, [&](int band) {
        const int top = area.lbound(0) + int(std::int64_t{heightOf(area)} * band / bandCount);
        const int bottom = area.lbound(0) + int(std::int64_t{heightOf(area)} * (band + 1) / bandCount) - 1;
        parts[band] = scan(makeRect(top, area.lbound(1), bottom, area.ubound(1)));
    });
    return parts;
}

/// scanInBands() for a scan that gives nothing back.
template <typename Scan>
void forEachBand(const Rect& area, Scan scan)
{
    scanInBands(area, [&](const Rect& band) {
        scan(band);
        return 0;
    });
}

} // namespace classification
