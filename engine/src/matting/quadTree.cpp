#include "matting/quadTree.h"

#include "morphology/domains.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tarvik::matting {

namespace {

/// Calls `visit(index)` for those of 2 * parent and 2 * parent + 1 that `children` spans along `axis`.
template <typename Visit>
void forEachChild(int parent, const Rect& children, int axis, Visit visit)
{
    const int last = std::min(2 * parent + 1, children.ubound(axis));
    for (int index = std::max(2 * parent, children.lbound(axis)); index <= last; ++index)
        visit(index);
}

/// A layer over the parents of `children`, each of its rows made by `build(row, index, cells)`.
template <typename Build>
Layer makeLayer(const Rect& children, int workers, Build build)
{
    Layer layer(children / 2);
    const Rect& cells = layer.cells();
    const auto buildRow = [&](int offset) {
        const int index = cells.lbound(0) + offset;
        build(layer.row(index), index, cells);
        layer.row(index).shrinkToFit();
    };
    threads::parallelFor(heightOf(cells), buildRow, {}, workers);
    return layer;
}

template <typename T>
Layer finestLayer(const ColourArray<T>& image, const StatusSelector& selector, int workers)
{
    const Rect pixels = domainOf(image);
    const ByteArray& status = *selector.status;
    const auto statusRow = [&](int row) { return rowPointer(status, int(float(row) * selector.rowScale)); };
    const auto selected = [&](std::uint8_t s) { return (s & PxStRegionMark) && (s & selector.statusBits); };

    return makeLayer(pixels, workers, [&](PaletteRow& palettes, int cellRow, const Rect& cells) {
        bool anySelected = false;
        forEachChild(cellRow, pixels, 0, [&](int row) {
            anySelected |= std::any_of(statusRow(row) + status.lbound(1),
                                       statusRow(row) + status.ubound(1) + 1, selected);
        });
        if (!anySelected)
            return;

        Cluster cluster;
        for (int cellColumn = cells.lbound(1); cellColumn <= cells.ubound(1); ++cellColumn) {
            cluster.colours.clear();
            forEachChild(cellRow, pixels, 0, [&](int row) {
                const std::uint8_t* statuses = statusRow(row);
                const Colour<T>* colours = rowPointer(image, row);
                forEachChild(cellColumn, pixels, 1, [&](int column) {
                    if (selected(statuses[int(float(column) * selector.columnScale)]))
                        cluster.colours.push_back(
                            {colours[column][0], colours[column][1], colours[column][2]});
                });
            });
            if (cluster.colours.empty())
                continue;
            cluster.computeMoments();
            palettes.append(cellColumn, {&cluster, 1});
        }
    });
}

Cluster gatherChildren(const Layer& below, int cellRow, int cellColumn)
{
    Cluster gathered;
    forEachChild(cellRow, below.cells(), 0, [&](int row) {
        forEachChild(cellColumn, below.cells(), 1, [&](int column) {
            for (const Candidate& member : below.row(row).at(column).allMembers())
                gathered.colours.push_back(member.colour);
        });
    });
    gathered.computeStatistics();
    return gathered;
}

Layer coarserLayer(const Layer& below, double minDistance, int workers)
{
    return makeLayer(below.cells(), workers, [&](PaletteRow& palettes, int cellRow, const Rect& cells) {
        for (int cellColumn = cells.lbound(1); cellColumn <= cells.ubound(1); ++cellColumn) {
            Cluster gathered = gatherChildren(below, cellRow, cellColumn);
            if (gathered.colours.empty())
                continue;
            std::vector<Cluster> clusters = splitPalette(std::move(gathered), minDistance);
            for (Cluster& cluster : clusters)
                condense(cluster, 0.5 * minDistance);
            palettes.append(cellColumn, clusters);
        }
    });
}

} // namespace

template <typename T>
QuadTree buildPalettes(const ColourArray<T>& image, const StatusSelector& selector, double minDistance,
                       Progress progress)
{
    const int workers = threads::workersFor(image.size());
    QuadTree tree;
    tree.push_back(finestLayer(image, selector, workers));
    float done = 0.5f;
    progress.report(done);
    for (float step = 0.25f; areaOf(tree.back().cells()) > 1; step *= 0.5f) {
        tree.push_back(coarserLayer(tree.back(), minDistance, workers));
        done += step;
        progress.report(done);
    }
    return tree;
}

template QuadTree buildPalettes(const ColourArray<std::uint8_t>&, const StatusSelector&, double, Progress);
template QuadTree buildPalettes(const ColourArray<std::uint16_t>&, const StatusSelector&, double, Progress);

bool hasNoColours(const QuadTree& tree)
{
    const Layer& top = tree.back();
    return top.row(top.cells().lbound(0)).empty();
}

} // namespace tarvik::matting
