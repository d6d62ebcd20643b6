#pragma once

#include "matting/Cluster.h"

#include <algorithm>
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
/// worked out once. Cells without colours take no room, wherever they lie.
class PaletteRow {
public:
    /// Gives a cell, to the right of all earlier ones, its clusters. Their moments must be up to date.
    void append(int column, std::span<const Cluster> clusters);
    /// Gives a cell, to the right of all earlier ones, only the colours of its clusters, as members in their
    /// order: for a cell that no search looks at, whose colours its parent gathers. Its centres and penalties
    /// are zero.
    void appendColours(int column, std::span<const Cluster> clusters);
    /// Gives a cell, to the right of all earlier ones, a copy of a palette of another row.
    void append(int column, const Palette& palette);
    /// Makes room for so many more cells, clusters and members, so that appending them moves nothing.
    void reserve(std::size_t cells, std::size_t clusters, std::size_t members);
    /// Forgets every cell, but keeps the room.
    void clear();
    void shrinkToFit();

    bool empty() const { return columns_.empty(); }
    std::size_t memberCount() const { return members_.size(); }

    /// The columns of the cells with colours, from left to right.
    std::span<const int> columns() const { return columns_; }

    /// Empty for a cell without colours. Valid until the row changes.
    Palette at(int column) const
    {
        if (columns_.empty() || column < columns_.front() || column > columns_.back())
            return {};
        // A row without gaps is found by its column; one with gaps is searched.
        std::size_t cell = std::size_t(column - columns_.front());
        if (std::size_t(columns_.back() - columns_.front()) + 1 != columns_.size()) {
            const auto found = std::lower_bound(columns_.begin(), columns_.end(), column);
            if (*found != column)
                return {};
            cell = std::size_t(found - columns_.begin());
        }
        return cellAt(cell);
    }

    /// The palette of the cell that comes `index`th among those with colours.
    Palette cellAt(std::size_t index) const
    {
        const std::uint32_t first = firstClusters_[index], end = firstClusters_[index + 1];
        return {{centres_.data() + first, end - first}, firstMembers_.data() + first, members_.data()};
    }

private:
    void beginCell(int column);

    std::vector<int> columns_;
    // Each list of starts holds one entry more, so that a range runs from one entry to the next.
    std::vector<std::uint32_t> firstClusters_;
    std::vector<std::uint32_t> firstMembers_;
    std::vector<Candidate> centres_;
    std::vector<Candidate> members_;
};

} // namespace tarvik::matting
