/*
 * Labels the connected regions of unclaimed pixels by union-find over runs instead of pixels. Each
 * band of rows collects its runs and joins them from row to row on its own; the bands are then
 * appended in order, their run numbers shifted, and joined along the seams. A last scan turns
 * roots into region numbers and adds up the sizes. WaveFlood::shareOut() uses the result to divide
 * the flood into passes.
 */
#include "classification/editing/UnclaimedRegions.h"

#include "classification/editing/SideFlood.h"
#include "classification/editing/bands.h"
#include "classification/editing/runs.h"

#include <algorithm>
#include <atomic>

namespace classification::auto_blue {

namespace {

std::uint32_t rootOf(std::vector<std::uint32_t>& parents, std::uint32_t run)
{
    // Points each visited run at its grandparent on the way, which halves the path for later
    // lookups.
    while (parents[run] != run) {
        parents[run] = parents[parents[run]];
        run = parents[run];
    }
    return run;
}

/// Joins two sets of runs, under the earlier of their roots, so that a root is the first run of its region.
void join(std::vector<std::uint32_t>& parents, std::uint32_t run, std::uint32_t other)
{
    const std::uint32_t root = rootOf(parents, run), otherRoot = rootOf(parents, other);
    parents[std::max(root, otherRoot)] = std::min(root, otherRoot);
}

/// Joins each run of a row, from `row` on, to the runs of the row above, from `above` to `row`, that share
/// a column with it.
template <typename Run>
void joinToRowAbove(const std::vector<Run>& runs, std::vector<std::uint32_t>& parents, std::size_t above,
                    std::size_t row, std::size_t end)
{
    // Both rows are sorted, so one walk suffices: the run that ends first can meet nothing
    // further. With 2 to 5 and 7 to 9 above 4 to 8, the lower run joins the first, stays while
    // `upper` moves on, and joins the second.
    for (std::size_t upper = above, lower = row; upper < row && lower < end;) {
        if (runs[upper].last >= runs[lower].first && runs[lower].last >= runs[upper].first)
            join(parents, std::uint32_t(upper), std::uint32_t(lower));
        if (runs[upper].last < runs[lower].last)
            ++upper;
        else
            ++lower;
    }
}

} // namespace

std::optional<UnclaimedRegions> UnclaimedRegions::find(const std::uint8_t* sides, Element count, Element down,
                                                       std::size_t mostRuns)
{
    struct Band {
        std::vector<Run> runs;
        std::vector<std::uint32_t> parents; ///< Of each run, in this band.
        std::vector<std::uint32_t> rowEnds; ///< One past the last run of each row.
    };
    const int rows = int(count / down);
    std::atomic<std::size_t> runCount = 0;
    std::vector<Band> bands = scanInBands(makeRect(0, 0, rows - 1, int(down) - 1), [&](const Rect& band) {
        Band found;
        std::size_t above = 0;
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const std::size_t start = found.runs.size();
            forEachRunWhere(
                sides + std::ptrdiff_t(row) * down, 0, int(down) - 1,
                [](std::uint8_t side) { return side == Unclaimed; },
                [&](int first, int last) {
                    found.parents.push_back(std::uint32_t(found.runs.size()));
                    found.runs.push_back({first, last});
                });
            found.rowEnds.push_back(std::uint32_t(found.runs.size()));
            // Only saves work, as the check after the scan decides. The value returned is the
            // total before this row, so a band goes on past the row that crosses the limit. A band
            // left here has unjoined runs, but its result is then dropped.
            if (runCount.fetch_add(found.runs.size() - start, std::memory_order_relaxed) > mostRuns)
                break;
            joinToRowAbove(found.runs, found.parents, above, start, found.runs.size());
            above = start;
        }
        return found;
    });
    if (runCount > mostRuns)
        return std::nullopt;

    UnclaimedRegions regions;
    regions.down_ = down;
    regions.runs_.reserve(runCount);
    std::vector<std::uint32_t> parents;
    parents.reserve(runCount);
    regions.rowStarts_.reserve(std::size_t(rows) + 1);
    regions.rowStarts_.push_back(0);
    for (const Band& band : bands) {
        const auto offset = std::uint32_t(regions.runs_.size());
        regions.runs_.insert(regions.runs_.end(), band.runs.begin(), band.runs.end());
        for (const std::uint32_t parent : band.parents)
            parents.push_back(parent + offset);
        for (const std::uint32_t end : band.rowEnds)
            regions.rowStarts_.push_back(end + offset);
        // The first row of a band joins the last row of the band above.
        const std::size_t firstRow = regions.rowStarts_.size() - 1 - band.rowEnds.size();
        // With 3 rows stored before and 2 in this band, `rowStarts_` has 6 entries, and the band's
        // first row is 6 - 1 - 2 = 3. The first band has no row above.
        if (firstRow > 0) {
            joinToRowAbove(regions.runs_, parents, regions.rowStarts_[firstRow - 1],
                           regions.rowStarts_[firstRow], regions.rowStarts_[firstRow + 1]);
        }
    }

    regions.regionOfRun_.resize(regions.runs_.size());
    for (std::size_t run = 0; run < regions.runs_.size(); ++run) {
        const std::uint32_t root = rootOf(parents, std::uint32_t(run));
        // join() keeps the earliest run as the root, so a root comes up before the other runs of
        // its region, and its number is there for them to copy.
        if (root == run) {
            regions.regionOfRun_[run] = std::uint32_t(regions.sizes_.size());
            regions.sizes_.push_back(0);
        } else {
            regions.regionOfRun_[run] = regions.regionOfRun_[root];
        }
        regions.sizes_[regions.regionOfRun_[run]] += regions.runs_[run].last - regions.runs_[run].first + 1;
    }
    return regions;
}

int UnclaimedRegions::regionOf(Element pixel) const
{
    const Element row = pixel / down_;
    const int column = int(pixel % down_);
    const auto first = runs_.begin() + rowStarts_[row], end = runs_.begin() + rowStarts_[row + 1];
    // Finds the first run that starts right of the column; the one before it holds the pixel. With
    // runs 2 to 5 and 8 to 9, column 8 gives `end`, hence the second run. The pixel must have been
    // unclaimed when find() ran, as the run's last column is not compared.
    const auto after =
        std::upper_bound(first, end, column, [](int x, const Run& run) { return x < run.first; });
    return int(regionOfRun_[std::size_t(after - runs_.begin()) - 1]);
}

} // namespace classification::auto_blue
