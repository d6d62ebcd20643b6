#include "classification/HistogramClasses.h"

#include <algorithm>
#include <optional>

namespace classification {

namespace {

/// A watershed in one dimension, with hysteresis. Among equal counts the lower bin stays peak or valley.
void appendModes(std::pmr::vector<HistogramClass>& classes, const watershed::Histogram1D& histogram,
                 float tolerance)
{
    const std::span<const int> counts = histogram.counts;
    const auto clearlyBelow = [&](int low, int high) {
        return static_cast<float>(counts[low]) * tolerance < static_cast<float>(counts[high]);
    };
    const auto append = [&](int peak, int valleyBin, int valleyCount) {
        classes.push_back({.peakCount = counts[peak],
                           .valleyCount = valleyCount,
                           .lowerPeakCount = 0,
                           .valleyBin = static_cast<std::int16_t>(valleyBin),
                           .peakBin = static_cast<std::uint8_t>(histogram.firstBin() + peak),
                           .peakSpacing = 0});
    };

    int peak = 0;
    std::optional<int> valley;
    for (int i = 1; i < std::ssize(counts); ++i) {
        if (!valley) {
            if (counts[i] > counts[peak])
                peak = i;
            else if (clearlyBelow(i, peak))
                valley = i;
        } else if (counts[i] < counts[*valley]) {
            valley = i;
        } else if (clearlyBelow(*valley, i)) {
            append(peak, histogram.firstBin() + *valley, counts[*valley]);
            valley.reset();
            peak = i;
        }
    }
    append(peak, HistogramClass::noValley, 0);
}

/// Finds the dominant peaks on both sides of the valley that ends class `k`, not looking past deeper valleys.
void measureValley(std::span<HistogramClass> classes, int k)
{
    const int depth = classes[k].valleyCount;
    const HistogramClass* left = &classes[k];
    for (int j = k - 1; j >= 0 && classes[j].valleyCount >= depth; --j) {
        if (classes[j].peakCount > left->peakCount)
            left = &classes[j];
    }
    // Only the weaker side counts, so the right one need not get higher than the left.
    const HistogramClass* right = &classes[k + 1];
    for (int j = k + 2; j < std::ssize(classes) && right->peakCount < left->peakCount; ++j) {
        if (classes[j].peakCount > right->peakCount)
            right = &classes[j];
        if (classes[j].valleyCount < depth)
            break;
    }
    classes[k].lowerPeakCount = std::min(left->peakCount, right->peakCount);
    classes[k].peakSpacing = static_cast<std::uint8_t>(right->peakBin - left->peakBin);
}

/// Measures every valley and returns the class of the first of the deepest. An empty one is infinitely deep.
int findMainClass(std::span<HistogramClass> classes)
{
    int best = 0;
    float bestRatio = 0;
    for (int k = 0; k + 1 < std::ssize(classes); ++k) {
        measureValley(classes, k);
        const float ratio = static_cast<float>(classes[k].lowerPeakCount) / classes[k].valleyCount;
        if (ratio > bestRatio) {
            best = k;
            bestRatio = ratio;
        }
    }
    return best;
}

} // namespace

ClassRow::ClassRow(const watershed::HistogramRow& histograms, float tolerance)
{
    entries_.reserve(histograms.size());
    classes_.reserve(3 * histograms.size());
    for (std::size_t i = 0; i < histograms.size(); ++i) {
        const std::size_t first = classes_.size();
        appendModes(classes_, histograms[i], tolerance);
        const std::span<HistogramClass> found = std::span(classes_).subspan(first);
        entries_.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint8_t>(found.size()),
                            static_cast<std::uint8_t>(findMainClass(found)), histograms[i].shift});
    }
}

} // namespace classification
