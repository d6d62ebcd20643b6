/*
 * Finds the segments that a stroke touched by joining runs of pixels. takeStrokedSegments()
 * collects the stroked labels, lets runsOf() cut each band of rows into runs of those labels, and
 * joins touching runs of equal label in a Forest, first within the bands and then across their
 * borders. Only then are the roots of the runs under the stroke marked, and every run whose root
 * is marked gets its proposals in the selection map. Runs are numbered through all bands: a band's
 * offset plus the place in its list.
 */
#include "classification/editing/SegmentRuns.h"

#include "classification/editing/SpanFlood.h"
#include "classification/editing/bands.h"
#include "classification/editing/runs.h"

#include <algorithm>
#include <cstdint>

namespace classification {
namespace {

/// Consecutive pixels of a row with one stroked label, all admitted.
struct Run {
    // `last` is inclusive. Statuses may differ within a run, and a row can hold several runs of
    // one label, parted by other labels or by pixels that are not admitted.
    int first, last, label;
};

struct Band {
    Rect rows;
    std::vector<Run> runs;
    // Rows with 2, 0 and 3 runs give 0, 2, 2, 5.
    std::vector<std::uint32_t> rowStarts; ///< Where each row's runs begin, and one past the last row's.
};

// Disjoint sets of runs. A parent never has a greater number than its child, so the root is the
// lowest number of its set and every walk towards it ends.
class Forest {
public:
    explicit Forest(std::size_t count) : parent_(count)
    {
        for (std::size_t i = 0; i < count; ++i)
            parent_[i] = std::uint32_t(i);
    }

    /// Safe beside other calls of rootOf() while no union runs.
    std::uint32_t rootOf(std::uint32_t i) const
    {
        while (parent_[i] != i)
            i = parent_[i];
        return i;
    }

    /// Unions only what lies in the same band may run beside those of another band.
    void unite(std::uint32_t a, std::uint32_t b)
    {
        a = compressedRoot(a);
        b = compressedRoot(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::uint32_t compressedRoot(std::uint32_t i)
    {
        while (parent_[i] != i) {
            // Shortens the path for later walks: in the chain 3, 2, 1, 0, looking up 3 makes it
            // point straight to 1.
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }

    std::vector<std::uint32_t> parent_;
};

/// The runs of the pixels whose label is one of `strokedLabels` (sorted) and whose status is admitted.
Band runsOf(const Rect& rows, const std::vector<int>& strokedLabels, const LastSelection& selection,
            const IntArray& labels, const ByteArray& status)
{
    Band band{rows, {}, {}};
    band.rowStarts.reserve(std::size_t(heightOf(rows)) + 1);
    const int left = rows.lbound(1), right = rows.ubound(1);
    int lastLabel = -1;
    bool lastIsStroked = false;
    const auto isStroked = [&](int label) {
        if (label != lastLabel) {
            lastLabel = label;
            lastIsStroked = std::ranges::binary_search(strokedLabels, label);
        }
        return lastIsStroked;
    };
    for (int row = rows.lbound(0); row <= rows.ubound(0); ++row) {
        band.rowStarts.push_back(std::uint32_t(band.runs.size()));
        const int* rowLabels = rowPointer(labels, row);
        const std::uint8_t* statuses = rowPointer(status, row);
        for (int column = left; column <= right; ++column) {
            const int label = rowLabels[column];
            if (!isStroked(label)) {
                // endOfAlike() gives the last column of the stretch, and the loop then steps past
                // it.
                column = endOfAlike(column, right, rowLabels);
                continue;
            }
            if (!selection.admits(statuses[column])) {
                // The label may change inside this stretch, which does not matter while the status
                // is not admitted.
                column = endOfRun(statuses, column, right);
                continue;
            }
            const int first = column;
            column = endOfAlike(column, right, rowLabels, statuses);
            // Goes on over stretches of other admitted statuses, so before the right edge a run
            // ends only where the label changes or a status is not admitted.
            while (column < right && rowLabels[column + 1] == label && selection.admits(statuses[column + 1]))
                column = endOfAlike(column + 1, right, rowLabels, statuses);
            band.runs.push_back({first, column, label});
        }
    }
    band.rowStarts.push_back(std::uint32_t(band.runs.size()));
    return band;
}

/// The runs of one row of a band, numbered in the forest from `first`.
struct RowRuns {
    const Run* runs;
    std::uint32_t first, count;
};

RowRuns rowOf(const Band& band, std::uint32_t offset, std::size_t row)
{
    const std::uint32_t start = band.rowStarts[row];
    return {band.runs.data() + start, offset + start, band.rowStarts[row + 1] - start};
}

/// Unites each run of a row with the runs of the next row that touch it and have its label.
void uniteRows(Forest& forest, const RowRuns& above, const RowRuns& below)
{
    for (std::uint32_t upper = 0, lower = 0; upper < above.count && lower < below.count;) {
        const Run &a = above.runs[upper], &b = below.runs[lower];
        if (a.first <= b.last && b.first <= a.last && a.label == b.label)
            forest.unite(above.first + upper, below.first + lower);
        // Moves past the run that ends first, since the other may touch further ones: 0 to 4 and 6
        // to 9 above both meet 3 to 7 below. Runs that meet only at a corner are not united.
        if (a.last < b.last)
            ++upper;
        else
            ++lower;
    }
}

} // namespace

void takeStrokedSegments(const std::vector<StrokedSpan>& stroked, const Rect& area, ByteArray& selectionMap,
                         LastSelection& selection, const IntArray& labels, const ByteArray& status)
{
    // A stroke over much of the picture meets each label many times: the list stays short of repeats.
    std::vector<int> strokedLabels;
    std::size_t distinct = 0;
    const auto removeRepeats = [&] {
        std::ranges::sort(strokedLabels);
        strokedLabels.erase(std::unique(strokedLabels.begin(), strokedLabels.end()), strokedLabels.end());
        distinct = strokedLabels.size();
    };
    for (const StrokedSpan& span : stroked) {
        const int* rowLabels = rowPointer(labels, span.row);
        for (int column = span.first; column <= span.last; ++column) {
            if (strokedLabels.empty() || strokedLabels.back() != rowLabels[column])
                strokedLabels.push_back(rowLabels[column]);
        }
        // With 100 distinct labels known, the list is cleaned once it passes 1224 entries.
        if (strokedLabels.size() > 2 * distinct + 1024)
            removeRepeats();
    }
    // Also leaves the list sorted, as the binary search in runsOf() needs it.
    removeRepeats();
    if (strokedLabels.empty())
        return;

    std::vector<Band> bands = scanInBands(
        area, [&](const Rect& rows) { return runsOf(rows, strokedLabels, selection, labels, status); });
    // Bands of 5, 3 and 4 runs get the offsets 0, 5 and 8.
    std::vector<std::uint32_t> offsets;
    std::size_t runCount = 0;
    for (const Band& band : bands) {
        offsets.push_back(std::uint32_t(runCount));
        runCount += band.runs.size();
    }

    // Each band joins its own rows, and then the bands are joined where they meet.
    Forest forest(runCount);
    threads::parallelFor(int(bands.size()), [&](int index) {
        const Band& band = bands[std::size_t(index)];
        for (std::size_t row = 1; row + 1 < band.rowStarts.size(); ++row)
            uniteRows(forest, rowOf(band, offsets[index], row - 1), rowOf(band, offsets[index], row));
    });
    // Done by one thread, as these unions join sets of different bands. rowStarts has one entry
    // more than the band has rows, so size() - 2 is the last row.
    for (std::size_t index = 1; index < bands.size(); ++index) {
        const Band &upper = bands[index - 1], &lower = bands[index];
        uniteRows(forest, rowOf(upper, offsets[index - 1], upper.rowStarts.size() - 2),
                  rowOf(lower, offsets[index], 0));
    }

    // Marks stand at the roots, so the forest must be finished first: a later union could put a
    // marked root below another.
    std::vector<std::uint8_t> isTaken(runCount);
    for (const StrokedSpan& span : stroked) {
        // Picks the last band that starts at or above the span's row, which requires that row to
        // lie in the area.
        const auto band =
            std::ranges::upper_bound(bands, span.row, {}, [](const Band& b) { return b.rows.lbound(0); }) - 1;
        const std::size_t index = std::size_t(band - bands.begin());
        const RowRuns row = rowOf(*band, offsets[index], std::size_t(span.row - band->rows.lbound(0)));
        const Run* const end = row.runs + row.count;
        for (const Run* run = std::ranges::lower_bound(row.runs, end, span.first, {}, &Run::last);
             run != end && run->first <= span.last; ++run)
            isTaken[forest.rootOf(row.first + std::uint32_t(run - row.runs))] = 1;
    }

    // Each task keeps a rectangle of its own, and the calling thread alone then grows
    // selection.domain.
    std::vector<Rect> taken(bands.size(), emptyRect());
    threads::parallelFor(int(bands.size()), [&](int task) {
        const std::size_t index = std::size_t(task);
        const Band& band = bands[index];
        Rect reached = emptyRect();
        for (std::size_t row = 0; row + 1 < band.rowStarts.size(); ++row) {
            const RowRuns runs = rowOf(band, offsets[index], row);
            std::uint8_t* proposals = rowPointer(selectionMap, band.rows.lbound(0) + int(row));
            const std::uint8_t* statuses = rowPointer(status, band.rows.lbound(0) + int(row));
            for (std::uint32_t i = 0; i < runs.count; ++i) {
                if (!isTaken[forest.rootOf(runs.first + i)])
                    continue;
                const Run& run = runs.runs[i];
                // The proposal depends on the status, so a run is split again where that changes.
                forEachRun(statuses, run.first, run.last, [&](int from, int to) {
                    fillRun(proposals, from, to, selection.proposalFor(statuses[from]));
                });
                reached = boundingRect(reached, makeRect(band.rows.lbound(0) + int(row), run.first,
                                                         band.rows.lbound(0) + int(row), run.last));
            }
        }
        taken[index] = reached;
    });
    for (const Rect& reached : taken)
        selection.domain = boundingRect(selection.domain, reached);
}

} // namespace classification
