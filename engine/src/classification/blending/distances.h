#pragma once

// How far each pixel lies from Keep (component 0) and from Delete (component 1).

#include "utility/Utility.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace classification {

/// Half the largest float, so that two of them can be added.
constexpr float unreachedDistance = std::numeric_limits<float>::max() / 2;

/// The two distances of each pixel, indexed (row, column). They are kept in square tiles, and only a tile
/// with a pixel that is neither Keep nor Delete holds memory: on those two classes both are 0, and where the
/// marks cover most of the picture most tiles are never made. Over a whole picture of 100 megapixels a map
/// of every pixel would take 800 MB.
class ClassDistanceMap {
public:
    using Distances = blitz::TinyVector<float, 2>;

    /// Pixels a side of a tile.
    static constexpr int tileSide = 64;

    ClassDistanceMap() = default;
    /// No tiles yet over `domain`.
    explicit ClassDistanceMap(const Rect& domain);
    ClassDistanceMap(ClassDistanceMap&&) noexcept = default;
    ClassDistanceMap& operator=(ClassDistanceMap&&) noexcept = default;

    const Rect& domain() const { return domain_; }

    /// The distances of a pixel of the domain.
    const Distances& operator()(int row, int column) const
    {
        const Distances* tile = tiles_[tileOf(row, column)].get();
        return tile ? tile[pixelOf(row, column)] : onClass;
    }

    /// The same to set, in a tile that has been made.
    Distances& at(int row, int column)
    {
        assert(tiles_[tileOf(row, column)]);
        return tiles_[tileOf(row, column)][pixelOf(row, column)];
    }

    /// Makes the tile of row `tileRow` and column `tileColumn`, counted from 0, with each of its pixels set
    /// by `initial(row, column)`. Threads may make different tiles side by side.
    template <typename Initial>
    void makeTile(int tileRow, int tileColumn, Initial initial)
    {
        const Rect area = tileArea(tileRow, tileColumn);
        auto& tile = tiles_[std::size_t(tileRow) * std::size_t(tileColumns_) + std::size_t(tileColumn)];
        tile = std::make_unique_for_overwrite<Distances[]>(std::size_t(tileSide) * tileSide);
        for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
            for (int column = area.lbound(1); column <= area.ubound(1); ++column)
                tile[pixelOf(row, column)] = initial(row, column);
        }
    }

    int tileRows() const { return tileRows_; }
    int tileColumns() const { return tileColumns_; }
    /// The pixels of the domain that a tile covers.
    Rect tileArea(int tileRow, int tileColumn) const;

    /// How many tiles hold memory.
    std::size_t tileCount() const;

private:
    static const Distances onClass;

    std::size_t tileOf(int row, int column) const
    {
        assert(contains(domain_, row, column));
        return along(row, 0) / tileSide * std::size_t(tileColumns_) + along(column, 1) / tileSide;
    }
    std::size_t pixelOf(int row, int column) const
    {
        return along(row, 0) % tileSide * tileSide + along(column, 1) % tileSide;
    }
    /// How far an index lies into the domain along `axis`: unsigned, so that the tiles are found by shifts.
    std::size_t along(int index, int axis) const
    {
        return std::size_t(unsigned(index - domain_.lbound(axis)));
    }

    Rect domain_ = emptyRect();
    int tileRows_ = 0;
    int tileColumns_ = 0;
    std::vector<std::unique_ptr<Distances[]>> tiles_;
};

/// Chamfer distances over exactly the domain of `status`. They travel only through pixels that are neither
/// Keep nor Delete; on those two classes both components are 0. `progress` is told between steps of about
/// `pixelsPerStep` pixels of each class, a few tens of milliseconds by default, and may throw PxExCancel.
ClassDistanceMap propagateByDistance(const ByteArray& status, Progress progress = {},
                                     long long pixelsPerStep = 1 << 18);

/// Roughly how long, in nanoseconds, propagateByDistance() takes over `pixels`, of which `unassigned` are
/// neither Keep nor Delete.
double distancesCost(long long pixels, long long unassigned);

using ClassStepMap = Array2<blitz::TinyVector<std::uint16_t, 2>>;

constexpr std::uint16_t unreachedSteps = 0xFFFF;

/// The same in axial steps, which stop counting just below `unreachedSteps`. Here a pixel with a qualifier
/// belongs to neither class.
ClassStepMap classDistances(const ByteArray& status);

} // namespace classification
