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
    const int rowsAbove = centre[0] - domain_.lbound(0), rowsBelow = domain_.ubound(0) - centre[0];
    const int lastOffset = std::min(reach, std::max(rowsAbove, rowsBelow));
    const auto isInside = [limit = radius * radius](std::int64_t down, std::int64_t across) {
        return float(down * down + across * across) <= limit;
    };

    int halfWidth = reach;
    for (int offset = 0; offset <= lastOffset && isInside(offset, 0); ++offset) {
        while (!isInside(offset, halfWidth))
            --halfWidth;
        if (offset <= rowsAbove)
            add(centre[0] - offset, centre[1] - halfWidth, centre[1] + halfWidth);
        if (offset <= rowsBelow)
            add(centre[0] + offset, centre[1] - halfWidth, centre[1] + halfWidth);
    }
}

bool RowSpans::intersects(const Rect& area) const
{
    const Rect inside = intersection(area, domain_);
    for (int row = inside.lbound(0); row <= inside.ubound(0); ++row) {
        const std::vector<Span>& spans = rows_[row - domain_.lbound(0)];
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
    const float limit = float(widthOf(area)) + float(heightOf(area));
    return std::clamp(float(distance) * 0.5f * widthFactor + rounding, -limit, limit);
}

} // namespace classification
