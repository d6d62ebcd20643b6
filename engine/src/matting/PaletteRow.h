#pragma once

#include "matting/Cluster.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvik::matting {

/// A colour that the search may choose, and what choosing it costs.
struct Candidate {
    PaletteColour colour;
    /// Minus the squared Mahalanobis distance from the rest of its cluster; never above 0.
    double penalty;
};

/// The clusters of one quadtree cell, as a view into the row that owns them.
class Palette {
public:
    Palette() = default;
    Palette(std::span<const Candidate> centres, const std::uint32_t* firstMembers, const Candidate* members)
        : centres_(centres), firstMembers_(firstMembers), members_(members)
    {}

    bool empty() const { return centres_.empty(); }
    std::size_t size() const { return centres_.size(); }

    /// For each cluster the member nearest to its mean, without a penalty.
    std::span<const Candidate> centres() const { return centres_; }

    std::span<const Candidate> members(std::size_t cluster) const { return membersOf(cluster, cluster + 1); }
    std::span<const Candidate> allMembers() const { return membersOf(0, size()); }

private:
    std::span<const Candidate> membersOf(std::size_t first, std::size_t end) const
    {
        if (empty())
            return {};
        return {members_ + firstMembers_[first], members_ + firstMembers_[end]};
    }

    std::span<const Candidate> centres_;
    const std::uint32_t* firstMembers_ = nullptr;
    const Candidate* members_ = nullptr;
};

/// The finished palettes of one row of cells, packed end to end, with everything that the search needs
/// worked out once. Cells before the first and after the last one with colours take no room.
class PaletteRow {
public:
    /// Gives a cell, to the right of all earlier ones, its clusters. Their moments must be up to date.
    void append(int column, std::span<const Cluster> clusters);
    void shrinkToFit();

    bool empty() const { return centres_.empty(); }

    /// Empty for a cell without colours. Valid until the row changes.
    Palette at(int column) const
    {
        const std::size_t cell = std::size_t(column) - std::size_t(firstColumn_);
        if (column < firstColumn_ || cell + 1 >= firstClusters_.size())
            return {};
        const std::uint32_t first = firstClusters_[cell], end = firstClusters_[cell + 1];
        return {{centres_.data() + first, end - first}, firstMembers_.data() + first, members_.data()};
    }

private:
    int firstColumn_ = 0;
    // Each list of starts ends with one entry more, so that a range runs from one entry to the next.
    std::vector<std::uint32_t> firstClusters_;
    std::vector<std::uint32_t> firstMembers_;
    std::vector<Candidate> centres_;
    std::vector<Candidate> members_;
};

} // namespace tarvik::matting
