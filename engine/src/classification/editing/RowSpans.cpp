/*
 * Builds shapes as sorted spans of columns, row by row. add() clips a span and merges it with
 * those it meets, and a disc becomes one such span for each row it covers. addDiscs() shares the
 * rows out among threads: a band changes only the vectors of its own rows, so add() needs no lock
 * there.
 */
#include "classification/editing/RowSpans.h"

#include <algorithm>
#include <cstdint>

namespace classification {

void RowSpans::add(int row, int first, int last)
{
    first = std::max(first, domain_.lbound(1));
    last = std::min(last, domain_.ubound(1));
    if (first > last)
        return;

    std::vector<Span>& spans = rows_[row - domain_.lbound(0)];
    // Widened by 1 on both sides so that touching spans merge as well: with 2 to 4 and 8 to 9
    // present, adding 5 to 7 leaves the single span 2 to 9.
    const auto met = std::ranges::lower_bound(spans, first - 1, {}, &Span::last);
    const auto beyond = std::ranges::upper_bound(met, spans.end(), last + 1, {}, &Span::first);
    if (met == beyond) {
        spans.insert(met, {first, last});
        return;
    }
    *met = {std::min(first, met->first), std::max(last, std::prev(beyond)->last)};
    spans.erase(std::next(met), beyond);
}

void RowSpans::addDisc(const Index& centre, float radius, int reach)
{
    addDiscWithin({centre, radius, reach}, domain_.lbound(0), domain_.ubound(0));
}

void RowSpans::addDiscs(std::vector<Disc> discs)
{
    // Discs crowd where sides meet, so the bands are narrow and handed out as threads come free. Each band
    // writes its own rows, and finds the discs that reach them among those sorted by row.
    std::ranges::sort(discs, {}, [](const Disc& disc) { return disc.centre[0]; });
    int reach = 0;
    for (const Disc& disc : discs)
        reach = std::max(reach, disc.reach);
    constexpr int bandsPerWorker = 8;
    const auto workers = int(std::clamp<std::int64_t>(areaOf(domain_) / pixelsPerBand, 1, threads::nCPUs()));
    const int height = heightOf(domain_),
              bandCount = workers == 1 ? 1 : std::min(height, workers * bandsPerWorker);
    threads::parallelFor(bandCount, [&](int band) {
        const int top = domain_.lbound(0) + int(std::int64_t{height} * band / bandCount);
        const int bottom = domain_.lbound(0) + int(std::int64_t{height} * (band + 1) / bandCount) - 1;
        const auto end = discs.end();
        // Searching with the greatest reach may yield discs that stop short of this band;
        // addDiscWithin() drops them.
        auto disc =
            std::ranges::lower_bound(discs, top - reach, {}, [](const Disc& d) { return d.centre[0]; });
        for (; disc != end && disc->centre[0] <= bottom + reach; ++disc)
            addDiscWithin(*disc, top, bottom);
    });
}

void RowSpans::addDiscWithin(const Disc& disc, int top, int bottom)
{
    const Index& centre = disc.centre;
    if (centre[0] + disc.reach < top || centre[0] - disc.reach > bottom)
        return;
    // rowsAbove is negative for a centre above the band and rowsBelow for one below it; the tests
    // in the loop rely on that to leave out rows outside the band.
    const int rowsAbove = centre[0] - top, rowsBelow = bottom - centre[0];
    const int lastOffset = std::min(disc.reach, std::max(rowsAbove, rowsBelow));
    const auto isInside = [limit = disc.radius * disc.radius](std::int64_t down, std::int64_t across) {
        return float(down * down + across * across) <= limit;
    };

    // The half width only shrinks with the distance from the centre row, so it is carried on from
    // row to row. Radius 2.5 with reach 2 gives half widths 2, 2 and 1.
    int halfWidth = disc.reach;
    for (int offset = 0; offset <= lastOffset && isInside(offset, 0); ++offset) {
        while (!isInside(offset, halfWidth))
            --halfWidth;
        if (offset <= rowsAbove && offset >= -rowsBelow)
            add(centre[0] - offset, centre[1] - halfWidth, centre[1] + halfWidth);
        if (offset <= rowsBelow && offset >= -rowsAbove)
            add(centre[0] + offset, centre[1] - halfWidth, centre[1] + halfWidth);
    }
}

bool RowSpans::intersects(const Rect& area) const
{
    const Rect inside = intersection(area, domain_);
    for (int row = inside.lbound(0); row <= inside.ubound(0); ++row) {
        const std::vector<Span>& spans = rows_[row - domain_.lbound(0)];
        // The first span that does not end left of the area decides: if it starts beyond the right
        // edge, so do all later ones.
        const auto span = std::ranges::lower_bound(spans, area.lbound(1), {}, &Span::last);
        if (span != spans.end() && span->first <= area.ubound(1))
            return true;
    }
    return false;
}

float bandRadius(int distance, float widthFactor, const Rect& area)
{
    constexpr float rounding = 0.49f;
    if (distance == 0)
        return rounding; // Also for an infinite factor.
    // Width plus height exceeds any distance within the area. The clamp also bounds an infinite
    // factor, but could not mend 0 times infinity, hence the early return.
    const float limit = float(widthOf(area)) + float(heightOf(area));
    return std::clamp(float(distance) * 0.5f * widthFactor + rounding, -limit, limit);
}

} // namespace classification
