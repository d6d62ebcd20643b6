#pragma once

// Edits of a large area scan it row by row. The scans whose rows are independent share out bands of rows,
// and what each band finds is joined in band order, so that the result is the one of a single pass.

#include "utility/Threads.h"
#include "utility/Utility.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace classification {

/// The fewest pixels that are worth a thread of their own: a scan takes a nanosecond or two a pixel, a
/// thread starts in about half a millisecond, and what a band finds is copied once more as the bands are
/// joined. An area of a few megapixels therefore takes one pass, as it always did.
inline std::atomic<std::int64_t> pixelsPerBand = 1 << 22;

/// Gives one of the editing's thresholds of pixels another value for as long as it lives, so that tests take
/// the paths of large pictures on small ones.
class ScopedThreshold {
public:
    ScopedThreshold(std::atomic<std::int64_t>& threshold, std::int64_t pixels)
        : threshold_(threshold), previous_(threshold.exchange(pixels))
    {}
    ~ScopedThreshold() { threshold_ = previous_; }
    ScopedThreshold(const ScopedThreshold&) = delete;
    ScopedThreshold& operator=(const ScopedThreshold&) = delete;

private:
    std::atomic<std::int64_t>& threshold_;
    std::int64_t previous_;
};

/// Makes bands of `pixels` for as long as it lives, so that tests share out small pictures.
struct ScopedPixelsPerBand : ScopedThreshold {
    explicit ScopedPixelsPerBand(std::int64_t pixels) : ScopedThreshold(pixelsPerBand, pixels) {}
};

/// Calls `scan(band)` for bands of whole rows that together cover `area`, side by side, and returns what each
/// gave, from the top band down. A small area makes one band, scanned on the caller's thread.
template <typename Scan>
auto scanInBands(const Rect& area, Scan scan) -> std::vector<decltype(scan(area))>
{
    using Part = decltype(scan(area));
    if (empty(area))
        return {};
    constexpr int bandsPerWorker = 2;
    const auto workers = int(std::clamp<std::int64_t>(areaOf(area) / pixelsPerBand, 1, threads::nCPUs()));
    const int bandCount = workers == 1 ? 1 : std::min(heightOf(area), workers * bandsPerWorker);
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
