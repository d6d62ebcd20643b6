#include "morphology/connectedComponents.h"

#include "utility/Threads.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace morphology {

namespace {

constexpr int rowsPerReport = 256;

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

/// Writes provisional regions into `output` and returns the parent of each.
std::vector<int> labelProvisionally(IntArray& output, const IntArray& input, Progress progress)
{
    std::vector<int> parents;
    const int top = output.lbound(0), left = output.lbound(1), right = output.ubound(1);
    for (int row = top; row <= output.ubound(0); ++row) {
        if ((row - top) % rowsPerReport == 0)
            progress.report(static_cast<float>(row - top) / static_cast<float>(heightOf(domainOf(output))));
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
    std::vector<int> table = labelProvisionally(output, input, progress.subRange(0, 0.8f));
    for (int region = 0; region < std::ssize(table); ++region)
        table[region] = table[region] == region ? labels.count++ : table[table[region]];

    progress.report(0.8f);
    threads::parallelBands(domainOf(output), [&](const Rect& band) {
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            int* regions = rowPointer(output, row);
            for (int column = band.lbound(1), right = band.ubound(1); column <= right; ++column)
                regions[column] = table[regions[column]];
        }
    });
}

} // namespace morphology
