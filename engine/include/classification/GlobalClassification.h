#pragma once

#include "classification/Features.h"
#include "utility/Utility.h"
#include "watershed/Watershed.h"

#include <cstdint>
#include <vector>

namespace classification {

/// Groups pixels into colour classes wherever they lie. Level k of a pyramid of histograms drops the lowest
/// k bits of each feature byte, and each level is flooded so that every dominant peak grows one class.
class GlobalClassification {
public:
    static constexpr int levelCount = 7;

    GlobalClassification() = default;
    GlobalClassification(const GlobalClassification&) = delete;
    GlobalClassification& operator=(const GlobalClassification&) = delete;

    /// Shares `features` and drops the pyramid.
    void setFeatures(const FeatureArray& features);

    /// Builds and floods the pyramid, unless that has been done for these features.
    void classify(Progress progress);

    /// Writes the class of every pixel at `level`, which is clamped to the pyramid, and returns a number
    /// above all of them. A level's class numbers go on from those of earlier features. Needs a complete
    /// classify().
    int partition(IntArray classes, int level, Progress progress) const;

private:
    struct Level {
        /// The bin that each bin of the level below falls into; at level 0, each pixel, row by row.
        LargeVector<std::uint32_t> binOf{};
        LargeVector<int> classes{}; ///< Of each bin.
        watershed::Labels labels;
    };

    FeatureArray features_;
    Vec<Level, levelCount> levels_;
    bool classified_ = false;
};

/// The most frequent of `classes` (0 .. classCount - 1) in each of the segments 0 .. segmentCount - 1; among
/// equals the one that got there first in raster order. Pixels with a negative label count for nothing.
std::vector<int> modeClass(int segmentCount, const IntArray& segmentLabels, int classCount,
                           const IntArray& classes, Progress progress);

} // namespace classification
