#pragma once

#include "matting/linearAlgebra.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvik::matting {

/// Three channels in the raw units of the image's format. Wide enough for all three formats, so that
/// the palette code exists once.
using PaletteColour = Vec<std::uint16_t, 3>;

inline Vector3 toVector(const PaletteColour& colour)
{
    return {double(colour[0]), double(colour[1]), double(colour[2])};
}

/// The most clusters that a palette is split into, and the most colours that a cluster is condensed to.
constexpr std::size_t maxClusters = 27;

/// A set of similar colours while a palette is being built.
struct Cluster {
    std::vector<PaletteColour> colours;
    /// The sums of the colours' channel products, and of their channels.
    SymmetricMatrix moments;
    Vector3 sums{};
    /// The scatter's largest eigenvalue and its axis, which is not normalised. The axis is zero whenever
    /// it would have no component along channel 0; such a cluster cannot be split.
    double eigenvalue = 0;
    Vector3 axis{};

    /// Brings `sums` and `moments` up to date with `colours`: enough for mean() and scatter().
    void computeMoments();
    /// Brings everything up to date with `colours`. Does nothing without colours.
    void computeStatistics();

    Vector3 mean() const;
    /// The sum of the outer products of the deviations from the mean; not divided by the count.
    SymmetricMatrix scatter() const;

    /// Moves the colours that lie beyond the mean, along the axis, into a new cluster, provided that the
    /// means of the two parts are more than `minDistance` apart. Otherwise the result has no colours.
    Cluster split(double minDistance);

private:
    void computeAxis();
};

SymmetricMatrix calculateSumOfProducts(std::span<const PaletteColour> colours);

/// Splits the widest cluster again and again, until a split is refused or there are `maxClusters`.
/// The statistics of `whole` must be up to date.
std::vector<Cluster> splitPalette(Cluster whole, double minDistance);

/// Replaces the cluster's colours by the means of the parts into which `minDistance` splits it.
/// Afterwards its sums and moments are up to date, but not its axis.
void condense(Cluster& cluster, double minDistance);

} // namespace tarvik::matting
