#include "morphology/rank.h"

#include "morphology/domains.h"
#include "utility/Threads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace morphology {

namespace {

constexpr int rowsPerReport = 256;

// As many values as one vector instruction takes. Signed, since only those compare in one step.
using ByteLanes [[gnu::vector_size(16)]] = std::int8_t;
using WordLanes [[gnu::vector_size(16)]] = std::int16_t;
using UnsignedByteLanes [[gnu::vector_size(16)]] = std::uint8_t;

/// One value for each pixel, with any strides.
template <typename T>
struct Plane {
    T* origin;
    std::ptrdiff_t rowStride;
    std::ptrdiff_t columnStride;

    T* at(int row, int column) const { return origin + row * rowStride + column * columnStride; }
    Plane reflected() const { return {origin, -rowStride, -columnStride}; }
};

template <typename T>
Plane<const T> planeOf(const Array2<T>& a)
{
    return {a.dataZero(), a.stride(0), a.stride(1)};
}

/// A percentile as the two order statistics that bracket it, counted from 1, and where to write it.
template <typename T>
struct Percentile {
    int lower;
    int upper;
    float weight;
    Plane<T> output;

    Percentile(float fraction, int memberCount, Plane<T> plane) : output(plane)
    {
        // Within a thousandth of a whole rank there is nothing to interpolate.
        const float x = static_cast<float>(memberCount - 1) * clampFraction(fraction);
        lower = std::min(static_cast<int>(std::floor(x + 1.001f)), memberCount);
        upper = std::min(static_cast<int>(std::ceil(x + 1 - 0.001f)), memberCount);
        weight = x + 1 - static_cast<float>(lower);
    }

    /// What to add to the lower statistic when the upper one lies `gap` above it.
    int share(int gap) const { return static_cast<int>(weight * static_cast<float>(gap) + 0.5f); }
};

/// An element's offsets from its top-left corner, in a buffer whose rows are `stride` apart.
struct Offsets {
    std::vector<std::ptrdiff_t> members;
    std::vector<std::ptrdiff_t> entering;      ///< What a step to the right adds to the window,
    std::vector<std::ptrdiff_t> leaving;       ///< and what it drops.
    std::vector<std::ptrdiff_t> enteringBelow; ///< What a step down adds, from the new corner,
    std::vector<std::ptrdiff_t> leavingAbove;  ///< and what it drops, from the old one.

    Offsets(const IntArray& element, std::ptrdiff_t stride)
    {
        const Rect box = domainOf(element);
        const auto isMember = [&](int r, int c) { return contains(box, r, c) && element(r, c) != 0; };
        for (int row = box.lbound(0); row <= box.ubound(0); ++row) {
            for (int column = box.lbound(1); column <= box.ubound(1); ++column) {
                if (!isMember(row, column))
                    continue;
                const std::ptrdiff_t offset = (row - box.lbound(0)) * stride + column - box.lbound(1);
                members.push_back(offset);
                if (!isMember(row, column + 1))
                    entering.push_back(offset);
                if (!isMember(row, column - 1))
                    leaving.push_back(offset - 1);
                if (!isMember(row + 1, column))
                    enteringBelow.push_back(offset);
                if (!isMember(row - 1, column))
                    leavingAbove.push_back(offset);
            }
        }
    }
};

template <typename T, std::size_t N>
class RankFilter {
public:
    /// `domain` is where the element fits into the input.
    RankFilter(const std::array<Plane<T>, N>& outputs, Plane<const T> input, const Rect& domain,
               const IntArray& element, const std::array<float, N>& fractions, int lo, int hi)
        : input_(input), domain_(domain), box_(domainOf(element)), stride_(widthOf(domain) + widthOf(box_)),
          offsets_(element, stride_), lo_(saturate<T>(lo)), hi_(std::max(lo_, saturate<T>(hi)))
    {
        for (std::size_t k = 0; k < N; ++k)
            percentiles_.emplace_back(fractions[k], static_cast<int>(offsets_.members.size()), outputs[k]);
    }

    void run(Progress progress) const
    {
        for (int top = domain_.lbound(0); top <= domain_.ubound(0);) {
            const int reportRow = (top + rowsPerReport - 1) & -rowsPerReport;
            const int bottom = progress.ui ? std::min(reportRow, domain_.ubound(0)) : domain_.ubound(0);
            threads::parallelBands(makeRect(top, domain_.lbound(1), bottom, domain_.ubound(1)),
                                   [this](const Rect& band) { filterBand(band); });
            if (bottom == reportRow)
                progress.report(static_cast<float>(bottom - domain_.lbound(0) + 1) / heightOf(domain_));
            top = bottom + 1;
        }
    }

private:
    using Signed = std::make_signed_t<T>;
    using Lanes = std::conditional_t<sizeof(T) == 1, ByteLanes, WordLanes>;
    static constexpr int laneCount = sizeof(Lanes) / sizeof(T);
    static constexpr int blockVectors = 4;
    static constexpr int blockPixels = blockVectors * laneCount;
    using Block = std::array<Lanes, blockVectors>;
    /// Turns the order of unsigned values into that of signed ones, and back.
    static constexpr T signBit = T{1} << (std::numeric_limits<T>::digits - 1);
    /// A lane must be able to count the members. About there the sliding histogram catches up anyway.
    static constexpr std::size_t maxMembersForBisection = 127;

    void filterBand(const Rect& band) const
    {
        const bool bisect = offsets_.members.size() <= maxMembersForBisection;
        const std::vector<T> values = gather(band, bisect ? signBit : 0);
        if constexpr (sizeof(T) == 1) {
            if (!bisect && !offsets_.members.empty())
                return slideDown(band, values.data());
        }
        std::vector<int> histogram(bisect ? 0 : hi_ - lo_ + 1);
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const T* window = values.data() + (row - band.lbound(0)) * stride_;
            if (offsets_.members.empty())
                clearRow(row);
            else if (bisect)
                bisectRow(row, window);
            else
                slideRow(row, window, histogram);
        }
    }

    /// The input that `band` reads, densely packed and counted from `lo_`, with `flip` toggled.
    std::vector<T> gather(const Rect& band, T flip) const
    {
        const Rect source = minkowskyAdd(band, box_);
        std::vector<T> values(heightOf(source) * stride_ + blockPixels);
        const T lo = lo_, hi = hi_;
        const std::ptrdiff_t step = input_.columnStride;
        for (int row = 0, width = widthOf(source); row < heightOf(source); ++row) {
            const T* from = input_.at(source.lbound(0) + row, source.lbound(1));
            T* to = values.data() + row * stride_;
            for (int column = 0; column < width; ++column)
                to[column] = static_cast<T>((std::min(std::max(from[column * step], lo), hi) - lo) ^ flip);
        }
        return values;
    }

    void clearRow(int row) const
    {
        for (const Percentile<T>& percentile : percentiles_) {
            for (int column = domain_.lbound(1); column <= domain_.ubound(1); ++column)
                *percentile.output.at(row, column) = 0;
        }
    }

    // Small elements: a block of pixels at a time finds its order statistics bit by bit, without a branch.

    void bisectRow(int row, const T* window) const
    {
        const int width = widthOf(domain_), lo = lo_;
        for (const Percentile<T> percentile : percentiles_) {
            for (int x = 0; x < width; x += blockPixels) {
                const Block lower = orderStatistic(window + x, percentile.lower);
                const bool between = percentile.upper > percentile.lower;
                const auto low = std::bit_cast<std::array<T, blockPixels>>(lower);
                const auto high = std::bit_cast<std::array<T, blockPixels>>(
                    between ? nextStatistic(window + x, lower, percentile.upper) : lower);

                std::array<T, blockPixels> results;
                for (int i = 0; i < blockPixels; ++i) {
                    const int gap = static_cast<T>(high[i] - low[i]);
                    results[i] = static_cast<T>(lo + (low[i] ^ signBit) + percentile.share(gap));
                }
                T* out = percentile.output.at(row, domain_.lbound(1) + x);
                for (int i = 0, count = std::min(blockPixels, width - x); i < count; ++i)
                    out[i * percentile.output.columnStride] = results[i];
            }
        }
    }

    /// Calls visit(i, values) with vector i of each member of the windows that start at `window`.
    template <typename Visit>
    void forEachMember(const T* window, Visit visit) const
    {
        for (const std::ptrdiff_t offset : offsets_.members) {
#pragma GCC unroll 4
            for (int i = 0; i < blockVectors; ++i) {
                Lanes values;
                std::memcpy(&values, window + offset + i * laneCount, sizeof values);
                visit(i, values);
            }
        }
    }

    /// The largest value that has fewer than `rank` members below it.
    Block orderStatistic(const T* window, int rank) const
    {
        Block result;
        result.fill(Lanes{} + std::numeric_limits<Signed>::min());
        for (unsigned bit = std::bit_floor(static_cast<unsigned>(hi_ - lo_)); bit != 0; bit >>= 1) {
            Block trial, below{};
#pragma GCC unroll 4
            for (int i = 0; i < blockVectors; ++i)
                trial[i] = result[i] ^ static_cast<Signed>(bit);
            // A true comparison is -1 in its lane.
            forEachMember(window, [&](int i, Lanes values) { below[i] -= values < trial[i]; });
#pragma GCC unroll 4
            for (int i = 0; i < blockVectors; ++i)
                result[i] = below[i] < static_cast<Signed>(rank) ? trial[i] : result[i];
        }
        return result;
    }

    /// Order statistic `rank`, given the one before it.
    Block nextStatistic(const T* window, const Block& previous, int rank) const
    {
        Block above{}, least;
        least.fill(Lanes{} + std::numeric_limits<Signed>::max());
        forEachMember(window, [&](int i, Lanes values) {
            const Lanes isAbove = values > previous[i];
            above[i] -= isAbove;
            least[i] = (isAbove & (values < least[i])) ? values : least[i];
        });
        const auto maxAboveWhenEqual = static_cast<Signed>(std::ssize(offsets_.members) - rank);
        for (int i = 0; i < blockVectors; ++i)
            least[i] = above[i] > maxAboveWhenEqual ? least[i] : previous[i];
        return least;
    }

    // Large elements over wider values: a histogram slides along the row, and only the element's rim costs
    // time.

    /// Follows one percentile through the histogram.
    struct Cursor {
        int value = 0;
        int notAbove = 0; ///< The members whose value is at most `value`.

        int seek(const int* histogram, const Percentile<T>& percentile)
        {
            while (notAbove < percentile.lower)
                notAbove += histogram[++value];
            while (notAbove - histogram[value] >= percentile.lower)
                notAbove -= histogram[value--];
            if (notAbove >= percentile.upper)
                return value;
            int gap = 1;
            while (histogram[value + gap] == 0)
                ++gap;
            return value + percentile.share(gap);
        }
    };

    void slideRow(int row, const T* window, std::vector<int>& counts) const
    {
        std::ranges::fill(counts, 0);
        int* const histogram = counts.data();
        std::array<Cursor, N> cursors{};
        const auto count = [&](const std::vector<std::ptrdiff_t>& offsets, int change) {
            for (const std::ptrdiff_t offset : offsets) {
                const int value = window[offset];
                histogram[value] += change;
#pragma GCC unroll 2
                for (Cursor& cursor : cursors)
                    cursor.notAbove += change * (value <= cursor.value);
            }
        };

        count(offsets_.members, 1);
        for (int column = domain_.lbound(1);; ++column) {
#pragma GCC unroll 2
            for (std::size_t k = 0; k < N; ++k) {
                const int result = lo_ + cursors[k].seek(histogram, percentiles_[k]);
                *percentiles_[k].output.at(row, column) = static_cast<T>(result);
            }
            if (column == domain_.ubound(1))
                break;
            ++window;
            count(offsets_.leaving, -1);
            count(offsets_.entering, 1);
        }
    }

    // Large elements over bytes: a column of histograms, one for each of a vector of pixels side by side,
    // slides down the band. Each pixel of the element's rim then updates a bin of a different histogram, and
    // a vector compare tells all the cursors at once what the rim did to their counts.

    static constexpr int columnLanes = sizeof(UnsignedByteLanes);
    /// Every byte has a bin, so that the lane of an update is a constant offset.
    static constexpr int laneBins = 256;
    /// A lane of a signed byte counts this far without overflowing.
    static constexpr std::size_t maxOffsetsPerCount = 127;

    void slideDown(const Rect& band, const T* values) const
    {
        const int width = widthOf(domain_);
        std::vector<int> counts(laneBins * columnLanes);
        int* const histograms = counts.data();
        for (int left = 0; left < width; left += columnLanes) {
            const T* window = values + left;
            std::ranges::fill(counts, 0);
            for (const std::ptrdiff_t offset : offsets_.members) {
                const T* pixels = window + offset;
#pragma GCC unroll 16
                for (int lane = 0; lane < columnLanes; ++lane)
                    ++histograms[lane * laneBins + pixels[lane]];
            }
            std::array<std::array<Cursor, columnLanes>, N> cursors{};
            for (std::array<Cursor, columnLanes>& lanes : cursors) {
                for (int lane = 0; lane < columnLanes; ++lane)
                    lanes[lane].notAbove = histograms[lane * laneBins];
            }

            const int laneCount = std::min(columnLanes, width - left);
            for (int row = band.lbound(0);; ++row) {
                for (std::size_t k = 0; k < N; ++k) {
                    const Percentile<T>& percentile = percentiles_[k];
                    T* out = percentile.output.at(row, domain_.lbound(1) + left);
                    for (int lane = 0; lane < laneCount; ++lane) {
                        const int result =
                            lo_ + cursors[k][lane].seek(histograms + lane * laneBins, percentile);
                        out[lane * percentile.output.columnStride] = static_cast<T>(result);
                    }
                }
                if (row == band.ubound(0))
                    break;
                std::array<UnsignedByteLanes, N> cursorValues;
                for (std::size_t k = 0; k < N; ++k) {
                    std::array<std::uint8_t, columnLanes> lanes;
                    for (int lane = 0; lane < columnLanes; ++lane)
                        lanes[lane] = static_cast<std::uint8_t>(cursors[k][lane].value);
                    cursorValues[k] = std::bit_cast<UnsignedByteLanes>(lanes);
                }
                countRim<-1>(window, offsets_.leavingAbove, histograms, cursorValues, cursors);
                window += stride_;
                countRim<1>(window, offsets_.enteringBelow, histograms, cursorValues, cursors);
            }
        }
    }

    /// Adds `change` to the bins of the values at `offsets` from `window`, and to the counts of the cursors
    /// (whose values are `cursorValues`) that lie at or above them.
    template <int change>
    void countRim(const T* window, const std::vector<std::ptrdiff_t>& offsets, int* histograms,
                  const std::array<UnsignedByteLanes, N>& cursorValues,
                  std::array<std::array<Cursor, columnLanes>, N>& cursors) const
    {
        for (std::size_t first = 0; first < offsets.size(); first += maxOffsetsPerCount) {
            const std::size_t last = std::min(offsets.size(), first + maxOffsetsPerCount);
            std::array<ByteLanes, N> notAbove{};
            for (std::size_t i = first; i < last; ++i) {
                const T* pixels = window + offsets[i];
                UnsignedByteLanes lanes;
                std::memcpy(&lanes, pixels, sizeof lanes);
                // A true comparison is -1 in its lane.
#pragma GCC unroll 2
                for (std::size_t k = 0; k < N; ++k)
                    notAbove[k] -= lanes <= cursorValues[k];
#pragma GCC unroll 16
                for (int lane = 0; lane < columnLanes; ++lane)
                    histograms[lane * laneBins + pixels[lane]] += change;
            }
            for (std::size_t k = 0; k < N; ++k) {
                const auto counted = std::bit_cast<std::array<std::int8_t, columnLanes>>(notAbove[k]);
                for (int lane = 0; lane < columnLanes; ++lane)
                    cursors[k][lane].notAbove += change * counted[lane];
            }
        }
    }

    Plane<const T> input_;
    Rect domain_;
    Rect box_;
    std::ptrdiff_t stride_;
    Offsets offsets_;
    T lo_;
    T hi_;
    std::vector<Percentile<T>> percentiles_;
};

} // namespace

template <typename T, int N>
Rect rankCorrelate(Array2<blitz::TinyVector<T, N>> output, const Array2<T>& input, const IntArray& element,
                   const blitz::TinyVector<float, N>& percentiles, int lo, int hi, Progress progress)
{
    const Rect domain = minkowskySub(domainOf(input), reflect(domainOf(element)));
    if (empty(domain) || empty(domainOf(input)))
        return domain;
    assert(contains(domainOf(output), domain));

    static_assert(sizeof(blitz::TinyVector<T, N>) == N * sizeof(T));
    std::array<Plane<T>, N> planes;
    std::array<float, N> fractions;
    for (int k = 0; k < N; ++k) {
        planes[k] = {reinterpret_cast<T*>(output.dataZero()) + k, output.stride(0) * N, output.stride(1) * N};
        fractions[k] = percentiles[k];
    }
    RankFilter<T, N>(planes, planeOf(input), domain, element, fractions, lo, hi).run(progress);
    return domain;
}

template <typename T>
Rect rankConvolve(Array2<T> output, const Array2<T>& input, const IntArray& element, float percentile, int lo,
                  int hi, Progress progress)
{
    const Rect domain = minkowskySub(domainOf(input), domainOf(element));
    if (empty(domain) || empty(domainOf(input)))
        return domain;
    assert(contains(domainOf(output), domain));

    // A convolution is the correlation of the images mirrored through the origin.
    const Plane<T> plane{output.dataZero(), output.stride(0), output.stride(1)};
    RankFilter<T, 1>({plane.reflected()}, planeOf(input).reflected(), reflect(domain), element, {percentile},
                     lo, hi)
        .run(progress);
    return domain;
}

template Rect rankCorrelate(Array2<blitz::TinyVector<std::uint8_t, 1>>, const ByteArray&, const IntArray&,
                            const blitz::TinyVector<float, 1>&, int, int, Progress);
template Rect rankCorrelate(Array2<blitz::TinyVector<std::uint8_t, 2>>, const ByteArray&, const IntArray&,
                            const blitz::TinyVector<float, 2>&, int, int, Progress);
template Rect rankConvolve(ByteArray, const ByteArray&, const IntArray&, float, int, int, Progress);
template Rect rankConvolve(Array2<std::uint16_t>, const Array2<std::uint16_t>&, const IntArray&, float, int,
                           int, Progress);

} // namespace morphology
