#include "matting/quadTree.h"

#include "morphology/domains.h"
#include "utility/Threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <utility>

namespace tarvik::matting {

namespace {

/// The levels up to this one are built a stripe at a time, each stripe one row of this level's cells: 32 rows
/// of pixels. Only the stripes in hand hold all their cells; a stripe keeps those over a site and drops the
/// rest.
constexpr unsigned stripeLevel = 4;
/// The share of the progress that the stripes take when coarser levels follow.
constexpr float stripesShare = 0.9f;

/// Calls `visit(index)` for those of 2 * parent and 2 * parent + 1 that `children` spans along `axis`.
template <typename Visit>
void forEachChild(int parent, const Rect& children, int axis, Visit visit)
{
    const int last = std::min(2 * parent + 1, children.ubound(axis));
    for (int index = std::max(2 * parent, children.lbound(axis)); index <= last; ++index)
        visit(index);
}

/// For each cell of one row of a level, from the row's first, whether a site lies under it.
using CellFlags = std::vector<std::uint8_t>;

/// The cells of each level, finest first, up to the single cell at the top.
std::vector<Rect> levelCells(const Rect& pixels)
{
    std::vector<Rect> cells{pixels / 2};
    while (areaOf(cells.back()) > 1)
        cells.push_back(cells.back() / 2);
    return cells;
}

/// The flags of a row of the level above `cells`, from those of its children's rows.
CellFlags parentFlags(const Rect& cells, const Rect& parents, int parentRow,
                      const std::function<const CellFlags&(int row)>& childFlags)
{
    CellFlags flags(std::size_t(widthOf(parents)), 0);
    forEachChild(parentRow, cells, 0, [&](int row) {
        const CellFlags& below = childFlags(row);
        for (int column = cells.lbound(1); column <= cells.ubound(1); ++column)
            flags[std::size_t(column / 2 - parents.lbound(1))] |=
                below[std::size_t(column - cells.lbound(1))];
    });
    return flags;
}

/// A row with those cells of `full` whose flags are set, sized to fit.
PaletteRow keptCells(const PaletteRow& full, const CellFlags& flags, int firstColumn)
{
    std::size_t cells = 0, clusters = 0, members = 0;
    const std::span<const int> columns = full.columns();
    for (std::size_t cell = 0; cell < columns.size(); ++cell) {
        if (flags[std::size_t(columns[cell] - firstColumn)]) {
            const Palette palette = full.cellAt(cell);
            ++cells;
            clusters += palette.size();
            members += palette.allMembers().size();
        }
    }
    PaletteRow kept;
    kept.reserve(cells, clusters, members);
    for (std::size_t cell = 0; cell < columns.size(); ++cell) {
        if (flags[std::size_t(columns[cell] - firstColumn)])
            kept.append(columns[cell], full.cellAt(cell));
    }
    return kept;
}

/// Fills `palettes`, which must be clear, with the cells of row `cellRow` of the level above `below`. Only
/// the cells whose `searched` flags are set, or every cell without flags, get all that the search needs; the
/// others get only their colours.
///
/// A cell gathers the colours of its children in the order of their rows, columns and members. The cells
/// with colours of each row below are taken in turn, from left to right, so that none is looked for and the
/// cells without children are passed over.
void buildCoarserRow(PaletteRow& palettes, const Rect& below,
                     const std::function<const PaletteRow&(int)>& row, int cellRow, const Rect& cells,
                     double minDistance, const CellFlags* searched = nullptr)
{
    std::array<const PaletteRow*, 2> childRows{};
    std::size_t childRowCount = 0, childCells = 0, childMembers = 0;
    forEachChild(cellRow, below, 0, [&](int childRow) {
        const PaletteRow& children = row(childRow);
        childRows[childRowCount++] = &children;
        childCells += children.columns().size();
        childMembers += children.memberCount();
    });
    palettes.reserve(childCells, std::min(childCells * maxClusters, childMembers), childMembers);

    // For each row below, the next of its cells with colours.
    std::array<std::size_t, 2> next{};
    const auto parentOfNext = [&](std::size_t index) {
        const std::span<const int> columns = childRows[index]->columns();
        return next[index] < columns.size() ? columns[next[index]] / 2 : cells.ubound(1) + 1;
    };
    Cluster gathered;
    gathered.colours.reserve(childMembers);
    while (true) {
        int cellColumn = cells.ubound(1) + 1;
        for (std::size_t index = 0; index < childRowCount; ++index)
            cellColumn = std::min(cellColumn, parentOfNext(index));
        if (cellColumn > cells.ubound(1))
            break;
        gathered.colours.clear();
        for (std::size_t index = 0; index < childRowCount; ++index) {
            for (; parentOfNext(index) == cellColumn; ++next[index]) {
                for (const Candidate& member : childRows[index]->cellAt(next[index]).allMembers())
                    gathered.colours.push_back(member.colour);
            }
        }
        if (gathered.colours.empty())
            continue;
        gathered.computeStatistics();
        std::vector<Cluster> clusters = splitPalette(gathered, minDistance);
        for (Cluster& cluster : clusters)
            condense(cluster, 0.5 * minDistance);
        if (!searched || (*searched)[std::size_t(cellColumn - cells.lbound(1))])
            palettes.append(cellColumn, clusters);
        else
            palettes.appendColours(cellColumn, clusters);
    }
}

template <typename T>
class TreeBuilder {
public:
    TreeBuilder(const ColourArray<T>& image, const StatusSelector& selector, double minDistance,
                const std::optional<LookupSites>& sites)
        : image_(image), selector_(selector), minDistance_(minDistance), sites_(sites),
          cells_(levelCells(domainOf(image))),
          stripeTop_(std::min<unsigned>(stripeLevel, unsigned(cells_.size()) - 1)),
          flags_(std::size_t(heightOf(cells_[stripeTop_])))
    {}

    QuadTree build(Progress progress)
    {
        QuadTree tree;
        tree.reserve(cells_.size());
        for (const Rect& cells : cells_)
            tree.emplace_back(cells);

        const int workers = threads::workersFor(image_.size());
        const unsigned levels = unsigned(cells_.size());
        const float stripesEnd = stripeTop_ + 1 < levels ? stripesShare : 1;
        // Each worker takes the next stripe as soon as it is free. Each row of cells of a stripe, at every
        // level, is reported once it and every row before it, in the order of the stripes, are built, by
        // whichever worker finishes the last of them: so the reports are the same whatever the number of
        // threads, and a report comes after a row of a stripe, not after a whole stripe, which through the
        // middle of a patch can take a large part of a second where every thread shares one allocation arena.
        // A stripe counts for the pixels that it selects, which take nearly all of the time, and for a little
        // more. Once a report has cancelled, the other workers leave their stripes at the next row.
        const int stripes = heightOf(cells_[stripeTop_]);
        const std::vector<double> stripeWeights = stripeShares(stripes, workers);
        double total = 0;
        for (const double weight : stripeWeights)
            total += weight;
        Progress stripesProgress = progress.subRange(0, stripesEnd);
        std::mutex reporting;
        std::vector<int> rowsBuilt(std::size_t(stripes), 0);
        int reportedStripe = 0, reportedRows = 0;
        double reportedWeight = 0;
        bool cancelled = false;
        std::atomic<bool> stopping = false;
        // Under the lock: reports each row that is built and follows those reported.
        const auto reportBuilt = [&] {
            while (!cancelled && reportedStripe < stripes &&
                   rowsBuilt[std::size_t(reportedStripe)] > reportedRows) {
                const int rows = rowsOfStripe(reportedStripe);
                ++reportedRows;
                const double within = stripeWeights[std::size_t(reportedStripe)] * reportedRows / rows;
                if (reportedRows == rows) {
                    reportedWeight += stripeWeights[std::size_t(reportedStripe)];
                    ++reportedStripe;
                    reportedRows = 0;
                }
                try {
                    stripesProgress.report(float(std::min(
                        1.0, (reportedWeight + (reportedRows == 0 ? 0 : within)) / std::max(total, 1e-9))));
                } catch (...) {
                    cancelled = true;
                    stopping = true;
                    throw;
                }
            }
        };
        threads::parallelFor(
            stripes,
            [&](int offset) {
                buildStripe(tree, cells_[stripeTop_].lbound(0) + offset, stopping, [&] {
                    const std::lock_guard lock(reporting);
                    ++rowsBuilt[std::size_t(offset)];
                    reportBuilt();
                });
            },
            {}, workers);

        for (unsigned level = stripeTop_; level + 1 < levels; ++level) {
            buildCoarserLevel(tree, level, workers);
            keepOnlySites(tree[level], level, workers);
            progress.report(stripesEnd + (1 - stripesEnd) * float(level + 1 - stripeTop_) /
                                             float(levels - 1 - stripeTop_));
        }
        return tree;
    }

private:
    /// Builds every level up to `stripeTop_` under one row of that level's cells. Its rows of the finer
    /// levels keep only their cells over a site, and those of the top level of the stripe all their cells.
    /// Calls `rowBuilt()` after each row of each level.
    template <typename RowBuilt>
    void buildStripe(QuadTree& tree, int stripe, const std::atomic<bool>& cancelled, RowBuilt rowBuilt)
    {
        std::vector<std::vector<PaletteRow>> rows(stripeTop_ + 1);
        std::vector<std::vector<CellFlags>> flags(stripeTop_ + 1);
        for (unsigned level = 0; level <= stripeTop_; ++level) {
            const int first = firstRow(level, stripe), last = lastRow(level, stripe);
            rows[level].resize(std::size_t(last - first + 1));
            flags[level].resize(rows[level].size());
            for (int row = first; row <= last; ++row) {
                if (cancelled)
                    return;
                PaletteRow& palettes = rows[level][std::size_t(row - first)];
                CellFlags& rowFlags = flags[level][std::size_t(row - first)];
                // Without sites every cell may be searched.
                const CellFlags* searched = sites_ ? &rowFlags : nullptr;
                if (level == 0) {
                    rowFlags = finestFlags(row);
                    buildFinestRow(palettes, row, searched);
                } else {
                    const Rect& below = cells_[level - 1];
                    const int belowFirst = firstRow(level - 1, stripe);
                    const auto rowBelow = [&](int index) -> const PaletteRow& {
                        return rows[level - 1][std::size_t(index - belowFirst)];
                    };
                    rowFlags = parentFlags(below, cells_[level], row, [&](int index) -> const CellFlags& {
                        return flags[level - 1][std::size_t(index - belowFirst)];
                    });
                    buildCoarserRow(palettes, below, rowBelow, row, cells_[level], minDistance_, searched);
                }
                rowBuilt();
            }
            if (level > 0)
                keepStripeRows(tree[level - 1], rows[level - 1], flags[level - 1], level - 1, stripe);
        }

        const int first = firstRow(stripeTop_, stripe);
        for (std::size_t index = 0; index < rows[stripeTop_].size(); ++index) {
            PaletteRow& row = tree[stripeTop_].row(first + int(index));
            row = std::move(rows[stripeTop_][index]);
            row.shrinkToFit();
            flags_[std::size_t(first + int(index) - cells_[stripeTop_].lbound(0))] =
                std::move(flags[stripeTop_][index]);
        }
    }

    /// How many rows of cells, of every level up to the top of the stripes, a stripe has.
    int rowsOfStripe(int offset) const
    {
        const int stripe = cells_[stripeTop_].lbound(0) + offset;
        int rows = 0;
        for (unsigned level = 0; level <= stripeTop_; ++level)
            rows += lastRow(level, stripe) - firstRow(level, stripe) + 1;
        return std::max(rows, 1);
    }

    /// What each stripe weighs in the stripes' progress: the pixels that it selects, and a little more for
    /// passing over its rows.
    std::vector<double> stripeShares(int stripes, int workers) const
    {
        const ByteArray& status = *selector_.status;
        const Rect pixels = domainOf(image_);
        std::vector<std::int64_t> selected(std::size_t(heightOf(domainOf(status))), 0);
        threads::parallelFor(
            heightOf(domainOf(status)),
            [&](int offset) {
                const std::uint8_t* statuses =
                    rowPointer(status, status.lbound(0) + offset) + status.lbound(1);
                selected[std::size_t(offset)] =
                    std::count_if(statuses, statuses + widthOf(domainOf(status)),
                                  [this](std::uint8_t s) { return isSelected(s); });
            },
            {}, workers);
        // Each selected status pixel stands for this many pixels of the image.
        const double perStatusPixel = 1 / double(selector_.columnScale);
        const double passing = double(widthOf(pixels)) / 64;
        std::vector<double> weights(std::size_t(stripes), 0);
        for (int stripe = 0; stripe < stripes; ++stripe) {
            const int top = cells_[stripeTop_].lbound(0) + stripe;
            const int first = std::max(top << (stripeTop_ + 1), pixels.lbound(0));
            const int last = std::min(((top + 1) << (stripeTop_ + 1)) - 1, pixels.ubound(0));
            for (int row = first; row <= last; ++row) {
                const int statusRow =
                    std::clamp(int(float(row) * selector_.rowScale), status.lbound(0), status.ubound(0));
                weights[std::size_t(stripe)] +=
                    passing + perStatusPixel * double(selected[std::size_t(statusRow - status.lbound(0))]);
            }
        }
        return weights;
    }

    bool isSelected(std::uint8_t s) const { return (s & PxStRegionMark) && (s & selector_.statusBits); }

    /// Moves into the tree the cells of a stripe's rows of `level` that lie over a site, and frees the rest.
    void keepStripeRows(Layer& layer, std::vector<PaletteRow>& rows, const std::vector<CellFlags>& flags,
                        unsigned level, int stripe)
    {
        const int first = firstRow(level, stripe);
        for (std::size_t index = 0; index < rows.size(); ++index) {
            layer.row(first + int(index)) = keptCells(rows[index], flags[index], cells_[level].lbound(1));
            rows[index] = {};
        }
    }

    /// The rows of `level` under row `stripe` of the stripes' top level.
    int firstRow(unsigned level, int stripe) const
    {
        return std::max(stripe << (stripeTop_ - level), cells_[level].lbound(0));
    }

    int lastRow(unsigned level, int stripe) const
    {
        return std::min(((stripe + 1) << (stripeTop_ - level)) - 1, cells_[level].ubound(0));
    }

    /// Each cell gets the selected pixels under it as one cluster: with all that the search needs where its
    /// `searched` flag is set or there are no flags, and as colours alone elsewhere.
    void buildFinestRow(PaletteRow& palettes, int cellRow, const CellFlags* searched) const
    {
        const Rect pixels = domainOf(image_);
        const Rect& cells = cells_[0];
        const ByteArray& status = *selector_.status;
        const auto statusRow = [&](int row) {
            return rowPointer(status, int(float(row) * selector_.rowScale));
        };
        const auto selected = [this](std::uint8_t s) { return isSelected(s); };

        bool anySelected = false;
        forEachChild(cellRow, pixels, 0, [&](int row) {
            anySelected |= std::any_of(statusRow(row) + status.lbound(1),
                                       statusRow(row) + status.ubound(1) + 1, selected);
        });
        if (!anySelected)
            return;

        const std::size_t width = std::size_t(widthOf(cells));
        palettes.reserve(width, width, 2 * std::size_t(widthOf(pixels)));
        Cluster cluster;
        cluster.colours.reserve(4);
        for (int cellColumn = cells.lbound(1); cellColumn <= cells.ubound(1); ++cellColumn) {
            cluster.colours.clear();
            forEachChild(cellRow, pixels, 0, [&](int row) {
                const std::uint8_t* statuses = statusRow(row);
                const Colour<T>* colours = rowPointer(image_, row);
                forEachChild(cellColumn, pixels, 1, [&](int column) {
                    if (selected(statuses[int(float(column) * selector_.columnScale)]))
                        cluster.colours.push_back(
                            {colours[column][0], colours[column][1], colours[column][2]});
                });
            });
            if (cluster.colours.empty())
                continue;
            if (searched && !(*searched)[std::size_t(cellColumn - cells.lbound(1))]) {
                palettes.appendColours(cellColumn, {&cluster, 1});
                continue;
            }
            cluster.computeMoments();
            palettes.append(cellColumn, {&cluster, 1});
        }
    }

    /// Which cells of a row of level 0 lie over a site.
    CellFlags finestFlags(int cellRow) const
    {
        const Rect& cells = cells_[0];
        CellFlags flags(std::size_t(widthOf(cells)), sites_ ? 0 : 1);
        if (!sites_)
            return flags;
        const ByteArray& map = *sites_->map;
        const int left = std::max(map.lbound(1), 2 * cells.lbound(1));
        const int right = std::min(map.ubound(1), 2 * cells.ubound(1) + 1);
        forEachChild(cellRow, domainOf(map), 0, [&](int row) {
            const std::uint8_t* line = rowPointer(map, row);
            for (int column = left; column <= right; ++column) {
                if (line[column] & sites_->bits)
                    flags[std::size_t(column / 2 - cells.lbound(1))] = 1;
            }
        });
        return flags;
    }

    void buildCoarserLevel(QuadTree& tree, unsigned level, int workers)
    {
        const Layer& below = tree[level];
        Layer& above = tree[level + 1];
        const auto rowBelow = [&](int index) -> const PaletteRow& { return below.row(index); };
        threads::parallelFor(
            heightOf(cells_[level + 1]),
            [&](int offset) {
                const int row = cells_[level + 1].lbound(0) + offset;
                buildCoarserRow(above.row(row), cells_[level], rowBelow, row, cells_[level + 1],
                                minDistance_);
                above.row(row).shrinkToFit();
            },
            {}, workers);
    }

    /// Drops the cells of `layer`, whose parents are built, that lie over no site. Leaves `flags_` for the
    /// level above.
    void keepOnlySites(Layer& layer, unsigned level, int workers)
    {
        const Rect& cells = cells_[level];
        const Rect& parents = cells_[level + 1];
        std::vector<CellFlags> above(std::size_t(heightOf(parents)));
        const auto flagsOf = [&](int row) -> const CellFlags& {
            return flags_[std::size_t(row - cells.lbound(0))];
        };
        for (int row = parents.lbound(0); row <= parents.ubound(0); ++row)
            above[std::size_t(row - parents.lbound(0))] = parentFlags(cells, parents, row, flagsOf);
        threads::parallelFor(
            heightOf(cells),
            [&](int offset) {
                const int row = cells.lbound(0) + offset;
                layer.row(row) = keptCells(layer.row(row), flagsOf(row), cells.lbound(1));
            },
            {}, workers);
        flags_ = std::move(above);
    }

    const ColourArray<T>& image_;
    const StatusSelector& selector_;
    double minDistance_;
    std::optional<LookupSites> sites_;
    std::vector<Rect> cells_;
    unsigned stripeTop_;
    /// The flags of the rows of the finest level that is still whole.
    std::vector<CellFlags> flags_;
};

} // namespace

template <typename T>
QuadTree buildPalettes(const ColourArray<T>& image, const StatusSelector& selector, double minDistance,
                       Progress progress, std::optional<LookupSites> sites)
{
    return TreeBuilder<T>(image, selector, minDistance, sites).build(progress);
}

template QuadTree buildPalettes(const ColourArray<std::uint8_t>&, const StatusSelector&, double, Progress,
                                std::optional<LookupSites>);
template QuadTree buildPalettes(const ColourArray<std::uint16_t>&, const StatusSelector&, double, Progress,
                                std::optional<LookupSites>);

bool hasNoColours(const QuadTree& tree)
{
    const Layer& top = tree.back();
    return top.row(top.cells().lbound(0)).empty();
}

} // namespace tarvik::matting
