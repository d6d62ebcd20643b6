#include "classification/blending/octaves.h"

#include "morphology/domains.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace classification {

namespace {

/// A level with the list of its occupied cells. The list is in the order of their first contribution, which
/// fixes the order of the additions on the next level, and with it their rounding.
struct OccupiedLevel {
    /// The finest level is large, and its memory is first touched here, in bands with a report between
    /// each and the next.
    explicit OccupiedLevel(const Rect& finer, Progress progress = {})
        : cells(createArray<ColourSum, 2>(finer / 2))
    {
        constexpr int cellsPerReport = 1 << 20;
        const Rect d = domainOf(cells);
        const int rowsPerReport = std::max(1, cellsPerReport / std::max(1, widthOf(d)));
        for (int top = d.lbound(0); top <= d.ubound(0); top += rowsPerReport) {
            const int bottom = std::min(d.ubound(0), top + rowsPerReport - 1);
            fill(cells, makeRect(top, d.lbound(1), bottom, d.ubound(1)), ColourSum{});
            if (bottom < d.ubound(0))
                progress.report(float(bottom - d.lbound(0) + 1) / float(heightOf(d)));
        }
    }

    /// Adds to the cell over the element (row, column) of the next finer level.
    void add(int row, int column, const ColourSum& sum)
    {
        ColourSum& cell = rowPointer(cells, row / 2)[column / 2];
        if (cell[sumCount] == 0)
            occupied.emplace_back(row / 2, column / 2);
        for (int k = 0; k < 4; ++k)
            cell[k] += sum[k];
    }

    OctaveLevel cells;
    std::vector<Index> occupied;
};

template <typename T>
OccupiedLevel gatherEdgeColours(const ByteArray& status, const Rect& domain, std::uint8_t wanted,
                                const ColourArray<T>& colours, float channelFactor, Progress progress)
{
    constexpr int pixelsPerReport = 1 << 20;
    constexpr float clearedShare = 0.3f;
    OccupiedLevel level(domain, progress.subRange(0, clearedShare));
    progress = progress.subRange(clearedShare, 1);
    const int left = domain.lbound(1), right = domain.ubound(1);
    const int rowsPerReport = std::max(1, pixelsPerReport / std::max(1, widthOf(domain)));
    for (int row = domain.lbound(0); row <= domain.ubound(0); ++row) {
        if (const int rowsDone = row - domain.lbound(0); rowsDone > 0 && rowsDone % rowsPerReport == 0)
            progress.report(float(rowsDone) / float(heightOf(domain)));
        // On the border a pixel stands in for its missing neighbour, which makes no edge.
        const std::uint8_t* above = rowPointer(status, std::max(row - 1, domain.lbound(0)));
        const std::uint8_t* here = rowPointer(status, row);
        const std::uint8_t* below = rowPointer(status, std::min(row + 1, domain.ubound(0)));
        for (int column = left; column <= right; ++column) {
            if (!(here[column] & wanted))
                continue;
            if ((above[column] & wanted) && (below[column] & wanted) &&
                (here[std::max(column - 1, left)] & wanted) && (here[std::min(column + 1, right)] & wanted))
                continue;
            const Colour<T>& colour = rowPointer(colours, row)[column];
            const auto channel = [&](int k) { return std::trunc(float(colour[k]) * channelFactor); };
            level.add(row, column, {channel(0), channel(1), channel(2), 1});
        }
    }
    return level;
}

/// The first coarser level is still a quarter of the finest, and is cleared with reports too.
OccupiedLevel halve(const OctaveLevel& level, const std::vector<Index>& occupied, Progress progress)
{
    OccupiedLevel coarser(domainOf(level), progress);
    for (const Index& cell : occupied)
        coarser.add(cell[0], cell[1], level(cell));
    return coarser;
}

/// The two cells of a level whose centres enclose a position along one axis.
struct CellPair {
    CellPair(float position, float size, float inverseSize, const OctaveLevel& level, int axis)
        : first(std::max(level.lbound(axis), int(position * inverseSize - 0.5f))),
          second(std::min(level.ubound(axis), int(position * inverseSize + 0.5f)))
    {
        // The size is a power of two, so this remainder is exact.
        const float cells = (position + size * 0.5f) * inverseSize;
        fraction = cells - float(int(cells));
    }

    int first;
    int second;
    float fraction; ///< The weight of `second`.
};

} // namespace

template <typename T>
ColourOctavePyramid getOctaves(const ByteArray& status, const Rect& domain, std::uint8_t wanted,
                               const ColourArray<T>& colours, float channelFactor, Progress progress)
{
    // Gathering clears the finest level and reads every pixel; the coarser levels take a fifth of the time.
    constexpr float gatheredShare = 0.8f;
    auto [finest, occupied] = gatherEdgeColours(status, domain, wanted & PxStClasses, colours, channelFactor,
                                                progress.subRange(0, gatheredShare));
    progress.report(gatheredShare);
    if (occupied.empty())
        return {};

    ColourOctavePyramid pyramid{finest};
    Progress halving = progress.subRange(gatheredShare, 1);
    for (float left = 0.5f; pyramid.back().size() > 1; left *= 0.5f) {
        OccupiedLevel coarser = halve(pyramid.back(), occupied, halving.subRange(1 - 2 * left, 1 - left));
        pyramid.push_back(coarser.cells);
        occupied = std::move(coarser.occupied);
        halving.report(1 - left);
    }
    progress.report(1);
    return pyramid;
}

template ColourOctavePyramid getOctaves(const ByteArray&, const Rect&, std::uint8_t,
                                        const ColourArray<std::uint8_t>&, float, Progress);
template ColourOctavePyramid getOctaves(const ByteArray&, const Rect&, std::uint8_t,
                                        const ColourArray<std::uint16_t>&, float, Progress);

ColourSum search(const blitz::TinyVector<float, 2>& position, const ColourOctavePyramid& pyramid)
{
    ColourSum found{};
    float size = 2, inverseSize = 0.5f;
    for (const OctaveLevel& level : pyramid) {
        const CellPair rows(position[0], size, inverseSize, level, 0);
        const CellPair columns(position[1], size, inverseSize, level, 1);
        const ColourSum* upper = rowPointer(level, rows.first);
        const ColourSum* lower = rowPointer(level, rows.second);
        const float down = rows.fraction, across = columns.fraction;
        const float weight = (inverseSize * inverseSize) * (inverseSize * inverseSize);
        for (int k = 0; k < 4; ++k) {
            found[k] +=
                ((1 - down) * (1 - across) * upper[columns.first][k] +
                 down * (1 - across) * lower[columns.first][k] +
                 (1 - down) * across * upper[columns.second][k] + down * across * lower[columns.second][k]) *
                weight;
        }
        if (found[sumCount] * size * size * size > 2)
            break;
        size *= 2;
        inverseSize *= 0.5f;
    }
    return found;
}

} // namespace classification
