#pragma once

#include "classification/analysis/ColourBins.h"
#include "watershed/Watershed.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace classification {

/// Floods one level of the colour pyramid, with the outcome of a watershed::Watershed that takes its steps by
/// level, then by their distance from the seed, then first in, first out.
///
/// A flood leaves a bin at half its count, and that is always below the level at which it came. So the level
/// of a step depends on nothing but the bin that it leaves, and no queue is needed: a bin joins the fullest
/// of the neighbours that hold at least twice as much as itself, and without one it seeds a class.
class ColourFlood {
public:
    /// `bins` must outlive the flood.
    explicit ColourFlood(const ColourBins& bins);

    /// The slow part comes in shares that may be worked out side by side.
    int shareCount() const;
    void findSources(int share);

    /// After every share: the class of each bin.
    LargeVector<int> run(watershed::Labels& labels);

private:
    using Bin = ColourBins::Index;

    static constexpr Bin binsPerShare = 1 << 14;
    static constexpr int directionCount = 2 * featureChannels;
    static constexpr std::uint8_t unsettled = 0xFF;

    /// The level of the steps that leave `bin`.
    std::uint32_t stepLevel(Bin bin) const { return bins_.counts[bin] / 2; }

    /// Decides where `bin` is flooded from, if that is still open.
    void settle(Bin bin);
    /// Of two settled bins at the same distance from their seeds, whether `a` is labelled before `b`.
    bool comesFirst(Bin a, Bin b) const;

    const ColourBins& bins_;

    /// The neighbour that floods each bin; for a seed the bin itself. Until a bin with several equal
    /// neighbours is settled, where their list starts in its share's `ties_`, counted on from the last bin.
    LargeVector<Bin> sources_;
    std::vector<std::vector<Bin>> ties_; ///< For each share, lists that start with their length.
    LargeVector<std::uint8_t> depths_;   ///< Steps from the seed. Each at least halves the count.
    LargeVector<int> classes_;
    watershed::Labels* labels_ = nullptr;
};

} // namespace classification
