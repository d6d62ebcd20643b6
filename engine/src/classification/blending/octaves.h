#pragma once

// A representative colour of one class near any position, from the pixels on the edge of that class.

#include "utility/Utility.h"

#include <cstdint>
#include <vector>

namespace classification {

/// The sums of three channels, and the number of pixels (or the weight) summed.
using ColourSum = Vec<float, 4>;
constexpr int sumCount = 3;

using OctaveLevel = Array2<ColourSum>;

/// Level k sums blocks of 2^(k + 1) pixels a side; the last level is a single cell.
/// Empty when no pixel contributed.
using ColourOctavePyramid = std::vector<OctaveLevel>;

/// Sums the pixels of `domain` that have the class `wanted` and an axial neighbour in `domain` that has not.
/// Each channel is first multiplied by `channelFactor` and truncated, which widens 8-bit colours for a 16-bit
/// output without a widened copy of the image.
template <typename T>
ColourOctavePyramid getOctaves(const ByteArray& status, const Rect& domain, std::uint8_t wanted,
                               const ColourArray<T>& colours, float channelFactor, Progress progress);

/// Samples the levels from fine to coarse, each with less weight, until enough colour has been found.
/// `position` (row, column) must lie in the pyramid's domain. The colour is the result's channels divided by
/// its weight, which is 0 only for an empty pyramid.
ColourSum search(const blitz::TinyVector<float, 2>& position, const ColourOctavePyramid& pyramid);

} // namespace classification
