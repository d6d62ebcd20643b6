#pragma once

// A representative colour of one class near any position, from the pixels on the edge of that class.

#include "utility/Utility.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace classification {

/// The sums of three channels, and the number of pixels (or the weight) summed.
using ColourSum = Vec<float, 4>;
constexpr int sumCount = 3;

/// One level of a pyramid, indexed (row, column). Its cells are kept in square tiles, and only a tile that a
/// pixel has added to holds memory: the edge of a class crosses few of them, and the rest read as empty. Over
/// a whole picture of 100 megapixels a dense finest level alone would take 400 MB for each class.
class OctaveLevel {
public:
    /// Cells a side of a tile, whose sums then fill a page.
    static constexpr int tileSide = 16;

    OctaveLevel() = default;
    /// Empty cells over `domain`.
    explicit OctaveLevel(const Rect& domain);
    OctaveLevel(OctaveLevel&&) noexcept = default;
    OctaveLevel& operator=(OctaveLevel&&) noexcept = default;

    const Rect& domain() const { return domain_; }
    std::int64_t size() const { return areaOf(domain_); }

    /// The cell (row, column), which must lie in the domain.
    const ColourSum& operator()(int row, int column) const
    {
        const Tile* tile = tiles_[tileOf(row, column)].get();
        return tile ? (*tile)[cellOf(row, column)] : emptyCell;
    }
    const ColourSum& operator()(const Index& cell) const { return (*this)(cell[0], cell[1]); }

    /// The same cell to add to, whose tile is made if need be. Threads may add side by side where they add
    /// to different rows of tiles.
    ColourSum& add(int row, int column);

    /// How many tiles hold memory.
    std::size_t tileCount() const;

private:
    using Tile = Vec<ColourSum, tileSide * tileSide>;
    static constexpr ColourSum emptyCell{};

    std::size_t tileOf(int row, int column) const
    {
        assert(contains(domain_, row, column));
        return along(row, 0) / tileSide * std::size_t(tileColumns_) + along(column, 1) / tileSide;
    }
    std::size_t cellOf(int row, int column) const
    {
        return along(row, 0) % tileSide * tileSide + along(column, 1) % tileSide;
    }
    /// How far an index lies into the domain along `axis`: unsigned, so that the tiles are found by shifts.
    std::size_t along(int index, int axis) const
    {
        return std::size_t(unsigned(index - domain_.lbound(axis)));
    }

    Rect domain_ = emptyRect();
    int tileColumns_ = 0;
    std::vector<std::unique_ptr<Tile>> tiles_;
};

/// Level k sums blocks of 2^(k + 1) pixels a side; the last level is a single cell.
/// Empty when no pixel contributed.
using ColourOctavePyramid = std::vector<OctaveLevel>;

/// Sums the pixels of `domain` that have the class `wanted` and an axial neighbour in `domain` that has not.
/// Each channel is first multiplied by `channelFactor` and truncated, which widens 8-bit colours for a 16-bit
/// output without a widened copy of the image.
template <typename T>
ColourOctavePyramid getOctaves(const ByteArray& status, const Rect& domain, std::uint8_t wanted,
                               const ColourArray<T>& colours, float channelFactor, Progress progress);

/// Samples the levels from fine to coarse, each with less weight, until enough colour has been found.
/// `position` (row, column) must lie in the pyramid's domain. The colour is the result's channels divided by
/// its weight, which is 0 only for an empty pyramid.
ColourSum search(const blitz::TinyVector<float, 2>& position, const ColourOctavePyramid& pyramid);

} // namespace classification
