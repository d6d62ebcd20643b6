#pragma once

namespace classification {

/// How a local histogram spreads the weight of a pixel square over the values between its corners.
enum Interpolation {
    InterpolationRange = 0,      ///< evenly from the lowest corner to the highest
    InterpolationRangeFast = 1,  ///< the same in whole bins
    InterpolationMedian = 2,     ///< half below the corners' median and half above
    InterpolationMedianFast = 3, ///< the same in whole bins
};

/// The settings of an analysis. A default-constructed record is the invalid one, which differs from all real
/// settings, so that every stage that compares with it runs.
struct SegmentationSettings {
    int colourBits = -1;         ///< A local histogram has at most 2^colourBits + 1 bins; 0..8.
    float featureTolerance = -1; ///< The ratio by which a valley must lie below its peaks.
    float imageTolerance = -1;   ///< The ratio that a flood may climb over; no segments at 1 or less.
    float focus = -1;
    int interpolation = -1; ///< An Interpolation.
    int spacing = -1;       ///< Pixels between local histograms; at least 1.
    int overlap = -1;       ///< A local histogram also takes in this many cells on every side.
    int level = -1;
    int edgeWidth = -1;
    int blendMode = 0;
    int foregroundSampling = 1;
    int backgroundSampling = 1;

    bool hasSegments() const { return imageTolerance > 1; }
};

} // namespace classification
