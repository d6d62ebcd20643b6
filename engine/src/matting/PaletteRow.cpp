/*
 * Packs the clusters of a row's cells end to end into flat lists, working out each member's
 * penalty once from its cluster's inverse scatter. Every way of adding a cell starts with
 * beginCell(), then pushes members, one centre and one end offset per cluster, and last the end of
 * the cell's clusters. Cells must arrive in ascending column order, because at() searches the
 * columns by bisection.
 */
#include "matting/PaletteRow.h"

#include <algorithm>
#include <cmath>

namespace tarvik::matting {

namespace {

// The earliest colour wins a tie. The cluster must have a colour, or there is nothing to
// dereference.
PaletteColour centralColour(const Cluster& cluster)
{
    const Vector3 mean = cluster.mean();
    return *std::ranges::min_element(cluster.colours, {}, [&](const PaletteColour& colour) {
        return squaredLength(difference(toVector(colour), mean));
    });
}

/// All zeros for a cluster that has no volume.
SymmetricMatrix inverseScatter(const Cluster& cluster)
{
    // Fewer colours always lie in a plane, whatever rounding makes of the determinant.
    constexpr std::size_t fewestColours = 4;
    constexpr double smallestDeterminant = 1e-5;

    if (cluster.colours.size() < fewestColours)
        return {};
    const SymmetricMatrix scatter = cluster.scatter();
    // These entries still carry the determinant as a factor, so it is tested before they are
    // divided by it.
    const SymmetricMatrix a = calculateDetInverse(scatter);
    const double det = determinant(scatter, a);
    if (std::abs(det) < smallestDeterminant)
        return {};
    return {a.m00 / det, a.m11 / det, a.m22 / det, a.m01 / det, a.m12 / det, a.m02 / det};
}

// Off-diagonal terms count twice because the matrix is symmetric. An all-zero inverse gives every
// member the penalty 0.
double penalty(const Vector3& deviation, const SymmetricMatrix& inverse)
{
    const auto [d0, d1, d2] = deviation;
    const double squaredDistance =
        d0 * d0 * inverse.m00 + d1 * d1 * inverse.m11 + d2 * d2 * inverse.m22 +
        2 * (d0 * d1 * inverse.m01 + d1 * d2 * inverse.m12 + d0 * d2 * inverse.m02);
    // Negative only through rounding in a nearly singular matrix.
    return squaredDistance > 0 ? -squaredDistance : 0;
}

} // namespace

void PaletteRow::beginCell(int column)
{
    // The leading zeros let the first range start like any other. A cell with clusters of 2 and 3
    // members, then one with a single cluster of 4, gives firstClusters_ 0, 2, 3 and firstMembers_
    // 0, 2, 5, 9.
    if (columns_.empty()) {
        firstClusters_.assign(1, 0);
        firstMembers_.assign(1, 0);
    }
    columns_.push_back(column);
}

void PaletteRow::append(int column, std::span<const Cluster> clusters)
{
    beginCell(column);
    for (const Cluster& cluster : clusters) {
        const Vector3 mean = cluster.mean();
        const SymmetricMatrix inverse = inverseScatter(cluster);
        for (const PaletteColour& colour : cluster.colours)
            members_.push_back({colour, penalty(difference(toVector(colour), mean), inverse)});
        centres_.push_back({centralColour(cluster), 0});
        firstMembers_.push_back(std::uint32_t(members_.size()));
    }
    firstClusters_.push_back(std::uint32_t(centres_.size()));
}

void PaletteRow::appendColours(int column, std::span<const Cluster> clusters)
{
    beginCell(column);
    for (const Cluster& cluster : clusters) {
        for (const PaletteColour& colour : cluster.colours)
            members_.push_back({colour, 0});
        // The placeholder is needed because clusters are counted by centres_; without it the cell
        // would seem empty.
        centres_.push_back({{}, 0});
        firstMembers_.push_back(std::uint32_t(members_.size()));
    }
    firstClusters_.push_back(std::uint32_t(centres_.size()));
}

void PaletteRow::append(int column, const Palette& palette)
{
    beginCell(column);
    for (std::size_t cluster = 0; cluster < palette.size(); ++cluster) {
        const std::span<const Candidate> members = palette.members(cluster);
        // Penalties are copied along. The source must be another row, since growing members_ may
        // move the storage that the view points into.
        members_.insert(members_.end(), members.begin(), members.end());
        centres_.push_back(palette.centres()[cluster]);
        firstMembers_.push_back(std::uint32_t(members_.size()));
    }
    firstClusters_.push_back(std::uint32_t(centres_.size()));
}

void PaletteRow::reserve(std::size_t cells, std::size_t clusters, std::size_t members)
{
    columns_.reserve(columns_.size() + cells);
    // The extra entry is for the leading zero of a row still empty.
    firstClusters_.reserve(firstClusters_.size() + cells + 1);
    firstMembers_.reserve(firstMembers_.size() + clusters + 1);
    centres_.reserve(centres_.size() + clusters);
    members_.reserve(members_.size() + members);
}

void PaletteRow::clear()
{
    columns_.clear();
    firstClusters_.clear();
    firstMembers_.clear();
    centres_.clear();
    members_.clear();
}

void PaletteRow::shrinkToFit()
{
    columns_.shrink_to_fit();
    firstClusters_.shrink_to_fit();
    firstMembers_.shrink_to_fit();
    centres_.shrink_to_fit();
    members_.shrink_to_fit();
}

} // namespace tarvik::matting
