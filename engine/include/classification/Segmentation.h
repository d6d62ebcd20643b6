#pragma once

#include "classification/Features.h"
#include "classification/HistogramClasses.h"
#include "classification/SegmentationSettings.h"
#include "utility/Utility.h"
#include "watershed/Histogram1D.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace classification {

/// A pixel of the edge image, indexed by EdgeByte.
using EdgePixel = blitz::TinyVector<std::uint8_t, 3>;
using EdgeArray = Array2<EdgePixel>;

enum EdgeByte {
    PeakLevel = 0,        ///< High inside homogeneous regions, where the flood takes its seeds.
    ValleyLevel = 1,      ///< Low across edges, where floods meet.
    GeodesicDistance = 2, ///< How wide an edge would be here, which sizes Blend bands.
};

/// Cuts a feature image into small segments, in stages: local histograms, their classes, the edge image,
/// distances, a flood, and the numbering of its regions. A stage runs again only when a setting that it reads
/// has changed or an earlier stage has run.
class Segmentation {
public:
    /// The label of a pixel that belongs to no segment.
    static constexpr int noSegment = -1;
    /// How far `edgeData` and `paddedLabels` reach beyond `featureDomain`.
    static constexpr int border = 2;

    Segmentation() = default;
    Segmentation(const Segmentation&) = delete;
    Segmentation& operator=(const Segmentation&) = delete;

    /// Shares `newFeatures`, and makes the next segment() run every stage.
    void setFeatures(const FeatureArray& newFeatures);

    /// Declares that every stage last ran with `snapshot`; `{}` makes them all run again.
    void setAllSnapshots(const SegmentationSettings& snapshot) { snapshot_ = snapshot; }

    /// Brings every result up to date with `features` and `settings`. After a cancellation or a failure the
    /// results are unreliable, and the next call starts afresh.
    void segment(Progress progress);

    /// Gives back the features and every result, which the next segment() builds again from new features.
    void releaseResults() noexcept;

    /// What a flood adds to the valley levels so that it passes valleys shallower than the ratio `tolerance`
    /// (1 or more); 0..256.
    int floodBias(float tolerance) const;

    SegmentationSettings settings;

    FeatureArray features;
    Rect featureDomain = makeRect(0, 0, 0, 0);

    EdgeArray edgeData;  ///< Its border repeats the nearest pixel.
    EdgeArray edges;     ///< `edgeData` over `featureDomain`.
    ByteArray distances; ///< The GeodesicDistance bytes of `edges`; its columns are not adjacent in memory.
    float edgeScale = 1; ///< Edge levels per unit of log density.

    /// Segments are 4-connected and numbered from 0; the border holds `noSegment`. Without elements unless
    /// `settings.hasSegments()`.
    IntArray paddedLabels;
    IntArray labels;     ///< `paddedLabels` over `featureDomain`.
    int labelCount = -1; ///< -1 when there are no segments.

private:
    /// For each channel, the rows of a grid with one node every `settings.spacing` pixels.
    template <typename Row>
    struct Grid {
        Arena memory;
        Vec<std::vector<Row>, featureChannels> rows;
    };

    // The stages. Each returns whether it ran.
    bool updateHistograms(Grid<watershed::HistogramRow>& histograms, Progress progress);
    bool updateClasses(Progress histogramProgress, Progress progress);
    bool updateGradient(bool force, Progress progress);
    bool updateDistances(bool force, Progress progress);
    bool updateLabels(bool force, Progress progress);

    /// The settings of the last complete segment().
    SegmentationSettings snapshot_;
    /// Of the local histograms. Those take far more memory, and are not kept.
    std::optional<Grid<ClassRow>> classes_;
};

} // namespace classification
