#pragma once

#include "watershed/Histogram1D.h"

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

namespace classification {

/// One mode of a local histogram, with the valley that ends it.
struct HistogramClass {
    /// The `valleyBin` of a histogram's last class: beyond every value, so that each value finds a class.
    static constexpr int noValley = 256;

    int peakCount;
    int valleyCount;    ///< 0 for the last class.
    int lowerPeakCount; ///< The weaker of the two dominant peaks on either side of the valley.
    std::int16_t valleyBin;
    std::uint8_t peakBin;
    std::uint8_t peakSpacing; ///< The bins between those two peaks.
};

/// A view of the classes of one histogram.
struct HistogramClasses {
    /// By ascending bin. Value v belongs to the first whose `valleyBin` is at least v >> shift.
    std::span<const HistogramClass> classes;
    /// The class that ends at the deepest valley, the best place to cut the histogram in two; null when there
    /// is only one class.
    const HistogramClass* mainClass;
    int shift;
};

/// The classes of a row of histograms, pooled like their bins.
class ClassRow {
public:
    /// An empty row that will keep its classes in `memory`.
    explicit ClassRow(std::pmr::memory_resource* memory) : entries_(memory), classes_(memory) {}

    /// Splits each histogram wherever it drops from a peak and rises again, both by more than the factor
    /// `tolerance`.
    ClassRow(const watershed::HistogramRow& histograms, float tolerance);

    HistogramClasses operator[](std::size_t index) const
    {
        const Entry& entry = entries_[index];
        const HistogramClass* first = classes_.data() + entry.firstClass;
        return {{first, entry.count}, entry.count > 1 ? first + entry.mainClass : nullptr, entry.shift};
    }

private:
    struct Entry {
        std::uint32_t firstClass;
        std::uint8_t count;
        std::uint8_t mainClass; ///< Counted from `firstClass`.
        std::uint8_t shift;
    };

    std::pmr::vector<Entry> entries_;
    std::pmr::vector<HistogramClass> classes_;
};

} // namespace classification
