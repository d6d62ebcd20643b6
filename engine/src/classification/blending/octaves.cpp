#include "classification/blending/octaves.h"

#include "morphology/domains.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace classification {

namespace {

/// The rows of `domain` in bands of about `pixels` each, split only where a row of tiles of the level made
/// from it begins: the pixels of a cell then lie in one band, and so do the cells of a tile.
std::vector<Rect> bandsOfWholeTiles(const Rect& domain, int pixels)
{
    const int tileRows = 2 * OctaveLevel::tileSide;
    const int rows = std::max(1, pixels / std::max(1, widthOf(domain)) / tileRows) * tileRows;
    // The pixel row at which the first tile row of the level begins, and from which every band is counted.
    const int origin = 2 * (domain.lbound(0) / 2);
    std::vector<Rect> bands;
    for (int top = domain.lbound(0); top <= domain.ubound(0);) {
        const int bottom = std::min(domain.ubound(0), origin + ((top - origin) / rows + 1) * rows - 1);
        bands.push_back(makeRect(top, domain.lbound(1), bottom, domain.ubound(1)));
        top = bottom + 1;
    }
    return bands;
}

/// A level with the list of its occupied cells. The list is in the order of their first contribution, which
/// fixes the order of the additions on the next level, and with it their rounding.
struct OccupiedLevel {
    explicit OccupiedLevel(const Rect& finer) : cells(finer / 2) {}

    /// Adds to the cell over the element (row, column) of the next finer level, and lists the cell in `into`
    /// if it was empty.
    void add(int row, int column, const ColourSum& sum, std::vector<Index>& into)
    {
        ColourSum& cell = cells.add(row / 2, column / 2);
        if (cell[sumCount] == 0)
            into.emplace_back(row / 2, column / 2);
        for (int k = 0; k < 4; ++k)
            cell[k] += sum[k];
    }
    void add(int row, int column, const ColourSum& sum) { add(row, column, sum, occupied); }

    OctaveLevel cells;
    std::vector<Index> occupied;
};

template <typename T>
OccupiedLevel gatherEdgeColours(const ByteArray& status, const Rect& domain, std::uint8_t wanted,
                                const ColourArray<T>& colours, float channelFactor, Progress progress)
{
    constexpr int pixelsPerBand = 1 << 20;
    OccupiedLevel level(domain);
    const int left = domain.lbound(1), right = domain.ubound(1);
    // A cell's pixels are added in the order of one pass over the rows, and so are the cells listed.
    const std::vector<Rect> bands = bandsOfWholeTiles(domain, pixelsPerBand);
    std::vector<std::vector<Index>> occupied(bands.size());
    const auto gather = [&](int band) {
        for (int row = bands[band].lbound(0); row <= bands[band].ubound(0); ++row) {
            // On the border a pixel stands in for its missing neighbour, which makes no edge.
            const std::uint8_t* above = rowPointer(status, std::max(row - 1, domain.lbound(0)));
            const std::uint8_t* here = rowPointer(status, row);
            const std::uint8_t* below = rowPointer(status, std::min(row + 1, domain.ubound(0)));
            for (int column = left; column <= right; ++column) {
                if (!(here[column] & wanted))
                    continue;
                if ((above[column] & wanted) && (below[column] & wanted) &&
                    (here[std::max(column - 1, left)] & wanted) &&
                    (here[std::min(column + 1, right)] & wanted))
                    continue;
                const Colour<T>& colour = rowPointer(colours, row)[column];
                const auto channel = [&](int k) { return std::trunc(float(colour[k]) * channelFactor); };
                level.add(row, column, {channel(0), channel(1), channel(2), 1}, occupied[band]);
            }
        }
    };
    threads::parallelFor(int(bands.size()), gather, bands.size() > 1 ? progress : Progress{});
    std::size_t count = 0;
    for (const std::vector<Index>& cells : occupied)
        count += cells.size();
    level.occupied.reserve(count);
    for (std::vector<Index>& cells : occupied) {
        level.occupied.insert(level.occupied.end(), cells.begin(), cells.end());
        std::vector<Index>().swap(cells);
    }
    return level;
}

OccupiedLevel halve(const OctaveLevel& level, const std::vector<Index>& occupied)
{
    OccupiedLevel coarser(level.domain());
    for (const Index& cell : occupied)
        coarser.add(cell[0], cell[1], level(cell));
    return coarser;
}

/// The two cells of a level whose centres enclose a position along one axis.
struct CellPair {
    CellPair(float position, float size, float inverseSize, const OctaveLevel& level, int axis)
        : first(std::max(level.domain().lbound(axis), int(position * inverseSize - 0.5f))),
          second(std::min(level.domain().ubound(axis), int(position * inverseSize + 0.5f)))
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

OctaveLevel::OctaveLevel(const Rect& domain) : domain_(domain)
{
    if (empty(domain))
        return;
    const auto tilesAlong = [](int cells) { return (cells + tileSide - 1) / tileSide; };
    tileColumns_ = tilesAlong(widthOf(domain));
    tiles_.resize(std::size_t(tilesAlong(heightOf(domain))) * std::size_t(tileColumns_));
}

ColourSum& OctaveLevel::add(int row, int column)
{
    std::unique_ptr<Tile>& tile = tiles_[tileOf(row, column)];
    if (!tile)
        tile = std::make_unique<Tile>();
    return (*tile)[cellOf(row, column)];
}

std::size_t OctaveLevel::tileCount() const
{
    return std::size_t(
        std::ranges::count_if(tiles_, [](const std::unique_ptr<Tile>& tile) { return tile != nullptr; }));
}

template <typename T>
ColourOctavePyramid getOctaves(const ByteArray& status, const Rect& domain, std::uint8_t wanted,
                               const ColourArray<T>& colours, float channelFactor, Progress progress)
{
    // Gathering reads every pixel; the coarser levels take a fifth of the time.
    constexpr float gatheredShare = 0.8f;
    auto [finest, occupied] = gatherEdgeColours(status, domain, wanted & PxStClasses, colours, channelFactor,
                                                progress.subRange(0, gatheredShare));
    progress.report(gatheredShare);
    if (occupied.empty())
        return {};

    ColourOctavePyramid pyramid;
    pyramid.push_back(std::move(finest));
    Progress halving = progress.subRange(gatheredShare, 1);
    for (float left = 0.5f; pyramid.back().size() > 1; left *= 0.5f) {
        OccupiedLevel coarser = halve(pyramid.back(), occupied);
        pyramid.push_back(std::move(coarser.cells));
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
        const ColourSum& upperFirst = level(rows.first, columns.first);
        const ColourSum& lowerFirst = level(rows.second, columns.first);
        const ColourSum& upperSecond = level(rows.first, columns.second);
        const ColourSum& lowerSecond = level(rows.second, columns.second);
        const float down = rows.fraction, across = columns.fraction;
        const float weight = (inverseSize * inverseSize) * (inverseSize * inverseSize);
        for (int k = 0; k < 4; ++k) {
            found[k] += ((1 - down) * (1 - across) * upperFirst[k] + down * (1 - across) * lowerFirst[k] +
                         (1 - down) * across * upperSecond[k] + down * across * lowerSecond[k]) *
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
