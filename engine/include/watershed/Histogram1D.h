#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

namespace watershed {

/// The values that a histogram of an 8-bit channel covers, and how they fall into bins. Bins are aligned to
/// multiples of their width, so going over to wider ones never splits a bin.
struct Binning {
    std::uint8_t min;
    std::uint8_t max;
    std::uint8_t shift; ///< Value v lies in bin v >> shift.

    /// The narrowest bins of which min..max takes no more than 2^binBits + 1.
    static Binning covering(std::uint8_t min, std::uint8_t max, int binBits)
    {
        const auto rangeBits =
            static_cast<int>(std::bit_width(static_cast<unsigned>(std::max(max - min, 1))));
        return {min, max, static_cast<std::uint8_t>(std::max(rangeBits - binBits, 0))};
    }

    int firstBin() const { return min >> shift; }
    std::size_t binCount() const { return static_cast<std::size_t>((max >> shift) - firstBin() + 1); }
};

/// A view of one histogram.
struct Histogram1D : Binning {
    std::span<const int> counts; ///< From firstBin() on.
};

/// A sequence of histograms whose bins share one block of memory: a picture has millions of them.
class HistogramRow {
public:
    HistogramRow() = default;

    /// A copy, without room to spare, in `memory`.
    HistogramRow(const HistogramRow& other, std::pmr::memory_resource* memory)
        : entries_(other.entries_, memory), counts_(other.counts_, memory)
    {}

    std::size_t size() const { return entries_.size(); }

    /// Valid until the next append().
    Histogram1D operator[](std::size_t index) const
    {
        const Entry& entry = entries_[index];
        return {entry.binning, {counts_.data() + entry.offset, entry.binning.binCount()}};
    }

    /// Adds a histogram and returns its counts, all 0, to be filled in.
    std::span<int> append(Binning binning)
    {
        const std::size_t offset = counts_.size();
        entries_.push_back({static_cast<std::uint32_t>(offset), binning});
        counts_.resize(offset + binning.binCount());
        return std::span(counts_).subspan(offset);
    }

    /// Keeps the memory.
    void clear()
    {
        entries_.clear();
        counts_.clear();
    }

private:
    struct Entry {
        std::uint32_t offset;
        Binning binning;
    };

    std::pmr::vector<Entry> entries_;
    std::pmr::vector<int> counts_;
};

/// Adds histograms of different ranges. Counts saturate.
struct HistogramConvolveFastOp {
    int binBits;

    /// Appends the sum of `terms` (at least one, and none of them in `result`) to `result`, binned for their
    /// joint range, and returns its counts.
    std::span<int> operator()(HistogramRow& result, std::span<const Histogram1D> terms) const;
};

} // namespace watershed
