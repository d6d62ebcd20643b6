#include "matting/Cluster.h"

#include "utility/WideVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tarvik::matting {

namespace {

/// Sums the channels and their products of the colours that `chosen` gives a mask of ones, and counts them.
/// The sums are of integers, and are taken in integers, without a branch, several colours at a time; below
/// 2^53 they are the same in doubles in any order.
template <typename Chosen>
[[gnu::always_inline]] inline std::size_t sumChosen(std::span<const PaletteColour> colours,
                                                    const Chosen& chosen, Vector3& sums,
                                                    SymmetricMatrix& moments)
{
    std::uint64_t count = 0, s0 = 0, s1 = 0, s2 = 0, m00 = 0, m11 = 0, m22 = 0, m01 = 0, m12 = 0, m02 = 0;
    for (const PaletteColour& colour : colours) {
        const std::uint32_t c0 = colour[0], c1 = colour[1], c2 = colour[2];
        const std::uint64_t mask = chosen(colour);
        count += mask & 1;
        s0 += c0 & mask;
        s1 += c1 & mask;
        s2 += c2 & mask;
        m00 += std::uint64_t(c0 * c0) & mask;
        m11 += std::uint64_t(c1 * c1) & mask;
        m22 += std::uint64_t(c2 * c2) & mask;
        m01 += std::uint64_t(c0 * c1) & mask;
        m12 += std::uint64_t(c1 * c2) & mask;
        m02 += std::uint64_t(c0 * c2) & mask;
    }
    sums = {double(s0), double(s1), double(s2)};
    moments = {.m00 = double(m00),
               .m11 = double(m11),
               .m22 = double(m22),
               .m01 = double(m01),
               .m12 = double(m12),
               .m02 = double(m02)};
    return std::size_t(count);
}

PX_WIDE_VECTORS void sumAll(std::span<const PaletteColour> colours, Vector3& sums, SymmetricMatrix& moments)
{
    sumChosen(
        colours, [](const PaletteColour&) { return ~std::uint64_t(0); }, sums, moments);
}

/// Whether a colour lies beyond `pivot` along `axis`, and so goes to the part that a split moves.
inline bool liesBeyond(const PaletteColour& colour, const Vector3& axis, double pivot)
{
    return !(dot(toVector(colour), axis) <= pivot);
}

/// Those of the colours that lie beyond `pivot` along `axis`.
PX_WIDE_VECTORS std::size_t sumBeyond(std::span<const PaletteColour> colours, const Vector3& axis,
                                      double pivot, Vector3& sums, SymmetricMatrix& moments)
{
    const auto beyond = [&](const PaletteColour& colour) {
        return -std::uint64_t(liesBeyond(colour, axis, pivot));
    };
    return sumChosen(colours, beyond, sums, moments);
}

} // namespace

SymmetricMatrix calculateSumOfProducts(std::span<const PaletteColour> colours)
{
    Vector3 sums;
    SymmetricMatrix moments;
    sumAll(colours, sums, moments);
    return moments;
}

void Cluster::computeMoments()
{
    sumAll(colours, sums, moments);
}

void Cluster::computeStatistics()
{
    if (colours.empty())
        return;
    computeMoments();
    computeAxis();
}

Vector3 Cluster::mean() const
{
    return scaled(sums, 1.0 / double(colours.size()));
}

SymmetricMatrix Cluster::scatter() const
{
    const Vector3 m = mean();
    return {.m00 = moments.m00 - sums[0] * m[0],
            .m11 = moments.m11 - sums[1] * m[1],
            .m22 = moments.m22 - sums[2] * m[2],
            .m01 = moments.m01 - sums[1] * m[0],
            .m12 = moments.m12 - sums[2] * m[1],
            .m02 = moments.m02 - sums[0] * m[2]};
}

void Cluster::computeAxis()
{
    const SymmetricMatrix s = scatter();
    const SymmetricMatrix a = calculateDetInverse(s);
    eigenvalue = findMaxRealRoot(-(s.m00 + s.m11 + s.m22), a.m00 + a.m11 + a.m22, -determinant(s, a));
    // The first column of the adjugate of (scatter - eigenvalue).
    axis = {(eigenvalue - (s.m11 + s.m22)) * eigenvalue + a.m00, eigenvalue * s.m01 + a.m01,
            eigenvalue * s.m02 + a.m02};
}

Cluster Cluster::split(double minDistance)
{
    const double pivot = dot(mean(), axis);

    // The sums of channels and of their products are of integers well below 2^53, so they are exact in any
    // order: those of the part that stays are the whole's less those of the part that moves. Those of the
    // part that moves are counted in integers, without a branch, several colours at a time.
    Cluster part;
    const std::size_t moving = sumBeyond(colours, axis, pivot, part.sums, part.moments);
    const std::size_t staying = colours.size() - moving;
    if (moving == 0 || staying == 0)
        return {};

    Vector3 gap;
    for (int channel = 0; channel < 3; ++channel) {
        gap[channel] =
            part.sums[channel] / double(moving) - (sums[channel] - part.sums[channel]) / double(staying);
    }
    if (!(std::sqrt(squaredLength(gap)) > minDistance))
        return {};

    // Both parts keep the order of their colours.
    part.colours.reserve(moving);
    auto kept = colours.begin();
    for (const PaletteColour& colour : colours) {
        if (liesBeyond(colour, axis, pivot))
            part.colours.push_back(colour);
        else
            *kept++ = colour;
    }
    colours.erase(kept, colours.end());

    for (int channel = 0; channel < 3; ++channel)
        sums[channel] -= part.sums[channel];
    moments.m00 -= part.moments.m00;
    moments.m11 -= part.moments.m11;
    moments.m22 -= part.moments.m22;
    moments.m01 -= part.moments.m01;
    moments.m12 -= part.moments.m12;
    moments.m02 -= part.moments.m02;
    computeAxis();
    part.computeAxis();
    return part;
}

std::vector<Cluster> splitPalette(Cluster whole, double minDistance)
{
    std::vector<Cluster> clusters;
    clusters.reserve(maxClusters);
    clusters.push_back(std::move(whole));
    while (clusters.size() < maxClusters) {
        Cluster part = std::ranges::max_element(clusters, {}, &Cluster::eigenvalue)->split(minDistance);
        if (part.colours.empty())
            break;
        clusters.push_back(std::move(part));
    }
    return clusters;
}

void condense(Cluster& cluster, double minDistance)
{
    if (cluster.colours.size() < 2)
        return;
    std::vector<Cluster> parts = splitPalette(std::move(cluster), minDistance);
    std::array<PaletteColour, maxClusters> means;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const Vector3 mean = parts[index].mean();
        means[index] = {std::uint16_t(mean[0]), std::uint16_t(mean[1]), std::uint16_t(mean[2])};
    }
    // There are no more parts than colours, so the room of the first part holds the means.
    cluster.colours = std::move(parts.front().colours);
    cluster.colours.assign(means.begin(), means.begin() + std::ptrdiff_t(parts.size()));
    cluster.computeMoments();
}

} // namespace tarvik::matting
