/*
 * Divides a rectangle of edge pixels among the sides. Levels and sides lie in two byte arrays of
 * the same shape, one pixel larger all round than the rectangle. Runs are claimed first; flood()
 * then passes the claimed pixels that border unclaimed ones to WaveFlood, which writes what it
 * adds into the same side array, marked with a flag. contactsOf() masks that flag out, while
 * enclosedPixels() relies on it to tell added pixels from claimed ones.
 */
#include "classification/editing/SideFlood.h"

#include "classification/editing/SpanFlood.h"
#include "classification/editing/WaveFlood.h"
#include "classification/editing/bands.h"
#include "classification/editing/runs.h"
#include "morphology/domains.h"

namespace classification::auto_blue {
namespace {

/// Columns `first` to `last` of a row.
struct Span {
    int row, first, last;
};

Side sideOf(std::uint8_t entry)
{
    return Side(entry & ~floodedFlag);
}

/// Calls `visit(pixel, neighbour)` for each pixel of `area` whose entry passes `isOwn` and each of its four
/// neighbours whose entry passes `isOther`. No entry passes both.
template <typename IsOwn, typename IsOther, typename Visit>
void forEachBorder(const ByteArray& sides, const Rect& area, IsOwn isOwn, IsOther isOther, Visit visit)
{
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        const std::uint8_t* line = rowPointer(sides, row);
        forEachRunWhere(line, area.lbound(1), area.ubound(1), isOwn, [&](int first, int last) {
            // Inside a run the left and right neighbours belong to the run itself, so only its two
            // ends are tested. At the edge of the area these reads land outside it, so `sides`
            // must reach one pixel further.
            if (isOther(line[first - 1]))
                visit(Index(row, first), Index(row, first - 1));
            if (isOther(line[last + 1]))
                visit(Index(row, last), Index(row, last + 1));
            for (const int other : {row - 1, row + 1}) {
                forEachRunWhere(rowPointer(sides, other), first, last, isOther, [&](int from, int to) {
                    for (int column = from; column <= to; ++column)
                        visit(Index(row, column), Index(other, column));
                });
            }
        });
    }
}

} // namespace

SideFlood::SideFlood(const EdgeArray& edges, const Rect& area)
    : area_(area), levels_(createArray<std::uint8_t, 2>(morphology::expand(area, 1))),
      sides_(createArray<std::uint8_t, 2>(morphology::expand(area, 1)))
{
    // Fresh memory is faulted in by the thread that first writes it, so the bands fill it too.
    forEachBand(domainOf(sides_), [&](const Rect& band) {
        fill(levels_, band, 0);
        fill(sides_, band, Unclaimed);
    });
    // WaveFlood steps to neighbours by plain offsets without a bounds check; this frame is what
    // stops it at the edge.
    padd(sides_, area, Barrier);
    forEachBand(area, [&](const Rect& band) {
        const int left = band.lbound(1), right = band.ubound(1);
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const EdgePixel* pixels = rowPointer(edges, row);
            std::uint8_t* levels = rowPointer(levels_, row);
            for (int column = left; column <= right; ++column)
                levels[column] = pixels[column][ValleyLevel];
        }
    });
}

void SideFlood::claim(int row, int first, int last, Side side)
{
    fillRun(rowPointer(sides_, row), first, last, side);
    // Bits are only ever set, so a stale read costs at most a needless fetch_or(), and the test
    // spares the threads a write to the shared word for every run. Stroke, with the value 2, sets
    // the bit 1 << 2 = 4.
    if ((claimedSides_.load(std::memory_order_relaxed) >> side & 1) == 0)
        claimedSides_.fetch_or(1u << side, std::memory_order_relaxed);
}

void SideFlood::flood(int bias, Progress progress)
{
    WaveFlood flood(levels_, sides_, bias);

    // The order of the seeds decides ties, so they go in by rows.
    const auto isSeed = [](std::uint8_t side) { return side != Unclaimed && side != Barrier; };
    RowSpans shore(area_);
    forEachBand(area_, [&](const Rect& band) {
        // A seed with several unclaimed neighbours turns up once for each. Only its own position
        // is kept, since startFrom() looks at all four neighbours itself.
        forEachBorder(
            sides_, band, isSeed, [](std::uint8_t side) { return side == Unclaimed; },
            [&](const Index& seed, const Index&) { shore.add(seed[0], seed[1], seed[1]); });
    });
    shore.forEach([&](int row, int first, int last) {
        // The offset into `sides_` serves for `levels_` too, because both were created over the
        // same domain.
        for (int column = first; column <= last; ++column)
            flood.startFrom(WaveFlood::Element(&sides_(row, column) - sides_.data()));
    });

    // All seeds must be in by now, as run() may share the queued steps out to several passes and
    // drop the original queue. Pixels that no seed reaches end up Neutral.
    flood.run(progress);
}

std::vector<Contact> SideFlood::contactsOf(Side side) const
{
    std::vector<std::vector<Contact>> parts = scanInBands(area_, [&](const Rect& band) {
        std::vector<Contact> contacts;
        // A pixel with two foreign neighbours yields two contacts. At the edge of the area the
        // other side is Barrier.
        forEachBorder(
            sides_, band, [=](std::uint8_t entry) { return sideOf(entry) == side; },
            [=](std::uint8_t entry) { return sideOf(entry) != side; },
            [&](const Index& from, const Index& to) {
                contacts.push_back({from, to, sideOf(sides_(to))});
            });
        return contacts;
    });
    if (parts.size() == 1)
        return std::move(parts.front());
    std::size_t count = 0;
    for (const std::vector<Contact>& part : parts)
        count += part.size();
    std::vector<Contact> contacts;
    contacts.reserve(count);
    for (std::vector<Contact>& part : parts) {
        contacts.insert(contacts.end(), part.begin(), part.end());
        std::vector<Contact>().swap(part);
    }
    return contacts;
}

// Works by exclusion: added pixels linked to a contact through added pixels of the same side are
// open, and the rest are enclosed. Claimed pixels stop the search.
RowSpans SideFlood::enclosedPixels(Side side, const std::vector<Contact>& contacts) const
{
    const std::uint8_t added = side | floodedFlag;
    const auto isAdded = [=](std::uint8_t entry) { return entry == added; };

    // What is connected to a contact lies open. It is found a whole run of added pixels at a time; the border
    // of the sides holds none, so no run reaches beyond it.
    const int left = sides_.lbound(1), right = sides_.ubound(1);
    RowSpans open(domainOf(sides_));
    std::vector<Span> pending;
    const auto openFrom = [&](const Span& span) {
        const std::uint8_t* line = rowPointer(sides_, span.row);
        for (int column = span.first; column <= span.last; ++column) {
            if (!isAdded(line[column])) {
                column = endOfRun(line, column, span.last);
                continue;
            }
            // The span comes from a contact or a neighbouring row, and the run it touches may
            // stick out at both ends: a span from 4 to 6 that meets a run from 2 to 9 opens all of
            // 2 to 9.
            const int first = startOfAlike(left, column, line);
            column = endOfRun(line, column, right);
            // Runs are opened whole, so one shared pixel means that this run is done. This also
            // ends the search.
            if (open.intersects(makeRect(span.row, first, span.row, column)))
                continue;
            open.add(span.row, first, column);
            pending.push_back({span.row - 1, first, column});
            pending.push_back({span.row + 1, first, column});
        }
    };
    for (const Contact& contact : contacts)
        openFrom({contact.from[0], contact.from[1], contact.from[1]});
    while (!pending.empty()) {
        const Span span = pending.back();
        pending.pop_back();
        openFrom(span);
    }

    RowSpans enclosed(area_);
    forEachBand(area_, [&](const Rect& band) {
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            forEachRunWhere(rowPointer(sides_, row), band.lbound(1), band.ubound(1), isAdded,
                            [&](int first, int last) {
                                if (!open.intersects(makeRect(row, first, row, last)))
                                    enclosed.add(row, first, last);
                            });
        }
    });
    return enclosed;
}

} // namespace classification::auto_blue
