#include "morphology/connectedComponents.h"

#include "utility/Threads.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace morphology {

namespace {

/// Enough for workers to end together, though the rows of one picture are not all alike.
constexpr int bandsPerWorker = 4;

/// Also points every entry on the way straight at the root.
int findRoot(std::vector<int>& parents, int region)
{
    int root = region;
    while (parents[root] != root)
        root = parents[root];
    while (region != root)
        region = std::exchange(parents[region], root);
    return root;
}

/// The older root stays, so that a parent always comes before its children.
int merge(std::vector<int>& parents, int a, int b)
{
    const int rootA = findRoot(parents, a), rootB = findRoot(parents, b);
    return parents[std::max(rootA, rootB)] = std::min(rootA, rootB);
}

/// Writes provisional regions into `band` of `output`, as if nothing lay above it, and returns the parent of
/// each.
std::vector<int> labelProvisionally(IntArray& output, const IntArray& input, const Rect& band)
{
    std::vector<int> parents;
    const int top = band.lbound(0), left = band.lbound(1), right = band.ubound(1);
    for (int row = top; row <= band.ubound(0); ++row) {
        const int* values = rowPointer(input, row);
        const int* valuesAbove = rowPointer(input, std::max(row - 1, top));
        const int* regionsAbove = rowPointer(output, std::max(row - 1, top));
        int* regions = rowPointer(output, row);
        int region = 0;
        for (int column = left; column <= right; ++column) {
            const bool joinsAbove = row > top && values[column] == valuesAbove[column];
            const bool joinsLeft = column > left && values[column] == values[column - 1];
            if (joinsLeft) {
                if (joinsAbove && regionsAbove[column] != region)
                    region = merge(parents, region, regionsAbove[column]);
            } else if (joinsAbove) {
                region = regionsAbove[column];
            } else {
                region = static_cast<int>(parents.size());
                parents.push_back(region);
            }
            regions[column] = region;
        }
    }
    return parents;
}

} // namespace

void connectedComponents(IntArray output, const IntArray& input, ArrayLabels& labels, Progress progress)
{
    const Rect domain = domainOf(output);
    if (empty(domain))
        return;
    // Bands of rows are labelled side by side. Their provisional regions, taken band after band, are numbered
    // in the order in which a raster scan makes them; joined across the seams, each region keeps the oldest,
    // made at its first pixel, as its root. So the labels come out as from one scan of the whole.
    const int workers = threads::workersFor(output.size());
    const int bandCount = std::min(heightOf(domain), workers == 1 ? 1 : workers * bandsPerWorker);
    const auto bandOf = [&](int band) {
        const auto rowAt = [&](int b) {
            return domain.lbound(0) + static_cast<int>(std::int64_t{heightOf(domain)} * b / bandCount);
        };
        return makeRect(rowAt(band), domain.lbound(1), rowAt(band + 1) - 1, domain.ubound(1));
    };
    std::vector<std::vector<int>> bandParents(bandCount);
    threads::parallelFor(
        bandCount, [&](int band) { bandParents[band] = labelProvisionally(output, input, bandOf(band)); },
        progress.subRange(0, 0.7f), workers);

    std::vector<int> firsts(bandCount); // of the bands' regions among all
    std::size_t regionCount = 0;
    for (int band = 0; band < bandCount; ++band) {
        firsts[band] = static_cast<int>(regionCount);
        regionCount += bandParents[band].size();
    }
    std::vector<int> table(regionCount);
    for (int band = 0; band < bandCount; ++band) {
        std::ranges::transform(std::exchange(bandParents[band], {}), table.begin() + firsts[band],
                               [first = firsts[band]](int parent) { return first + parent; });
    }
    progress.report(0.75f);
    for (int band = 1; band < bandCount; ++band) {
        const int row = bandOf(band).lbound(0);
        const int* values = rowPointer(input, row);
        const int* valuesAbove = rowPointer(input, row - 1);
        const int* regions = rowPointer(output, row);
        const int* regionsAbove = rowPointer(output, row - 1);
        for (int column = domain.lbound(1); column <= domain.ubound(1); ++column) {
            if (values[column] == valuesAbove[column])
                merge(table, firsts[band - 1] + regionsAbove[column], firsts[band] + regions[column]);
        }
    }
    for (int region = 0; region < std::ssize(table); ++region)
        table[region] = table[region] == region ? labels.count++ : table[table[region]];

    progress.report(0.8f);
    threads::parallelFor(
        bandCount,
        [&](int band) {
            const Rect rows = bandOf(band);
            for (int row = rows.lbound(0); row <= rows.ubound(0); ++row) {
                int* regions = rowPointer(output, row);
                for (int column = rows.lbound(1), right = rows.ubound(1); column <= right; ++column)
                    regions[column] = table[firsts[band] + regions[column]];
            }
        },
        {}, workers);
}

} // namespace morphology
