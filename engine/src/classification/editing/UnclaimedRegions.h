#pragma once

#include "watershed/ToDos.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace classification::auto_blue {

/// The regions of a flood's unclaimed pixels that four-neighbours join. A step only ever goes to an unclaimed
/// neighbour, so none crosses from one region into another, and each region is flooded by the steps into it
/// alone.
///
/// A region is kept as the runs of its pixels in each row, and the runs of neighbouring rows are joined as
/// they overlap, so that the memory grows with the runs rather than with the pixels.
class UnclaimedRegions {
public:
    using Element = watershed::Element;

    /// The regions of the unclaimed pixels in `sides`, rows of `down` with a frame of Barrier, found in bands
    /// of rows side by side. Nothing if they take more than `mostRuns` runs.
    static std::optional<UnclaimedRegions> find(const std::uint8_t* sides, Element count, Element down,
                                                std::size_t mostRuns);

    /// Numbered in the order in which a scan by rows meets them.
    int count() const { return int(sizes_.size()); }
    std::size_t sizeOf(int region) const { return sizes_[region]; }
    /// The region of an unclaimed pixel.
    int regionOf(Element pixel) const;

private:
    struct Run {
        int first, last;
    };

    UnclaimedRegions() = default;

    Element down_ = 0;
    std::vector<Run> runs_;                ///< By rows, and from left to right in each.
    std::vector<std::uint32_t> rowStarts_; ///< The first run of each row, and one past the last run.
    std::vector<std::uint32_t> regionOfRun_;
    std::vector<std::size_t> sizes_;
};

} // namespace classification::auto_blue
