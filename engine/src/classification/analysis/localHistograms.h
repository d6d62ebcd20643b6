#pragma once

// A channel is understood as a surface stretched between the pixel centres. Each pixel square, the four
// pixels from (r, c) to (r + 1, c + 1), spreads a weight of about `squareWeight` over the values that the
// surface passes through there. So a sharp edge leaves a thin bridge between two peaks, and not a gap.

#include "classification/Features.h"
#include "classification/SegmentationSettings.h"
#include "watershed/Histogram1D.h"

#include <memory_resource>
#include <vector>

namespace classification {

inline constexpr int squareWeight = 1024;

/// The histograms of one channel on the grid `domainOf(features) / settings.spacing`, row by row.
///
/// A node's cell is the spacing x spacing pixel squares that start at it, and its histogram takes in the
/// cells up to `settings.overlap` nodes away, as far as the grid has so many. Counts are weights per value,
/// not per bin, and at least 1 in the first and the last bin.
std::vector<watershed::HistogramRow>
localHistograms(const FeatureArray& features, int channel, const SegmentationSettings& settings,
                std::pmr::memory_resource* memory = std::pmr::get_default_resource());

/// The rows of that grid.
int localHistogramRows(const FeatureArray& features, const SegmentationSettings& settings);

/// The rows firstRow .. endRow - 1 of localHistograms(), counted from 0, the same to the bit. A range reads
/// the features that its windows cover, so that ranges can be worked out side by side.
std::vector<watershed::HistogramRow> localHistograms(const FeatureArray& features, int channel,
                                                     const SegmentationSettings& settings, int firstRow,
                                                     int endRow, std::pmr::memory_resource* memory);

} // namespace classification
