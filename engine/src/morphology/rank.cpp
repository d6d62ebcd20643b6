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
            if (!bisect && !offsets_.members.empty() && offsets_.members.size() <= maxMembersForSlidingDown)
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

    // Large elements over bytes: a vector of pixels side by side slides down the band. For each pixel and
    // percentile it keeps the counts of members at or below a few values around that percentile, and one
    // vector compare for each pixel of the element's rim and each of those values updates all of them. Where
    // a percentile leaves its values, that pixel's histogram is brought up to date to find it, and the values
    // are placed around it anew. Most steps need no histogram at all. The percentiles are the same as those
    // of a histogram that slid with every pixel.

    static constexpr int columnLanes = sizeof(UnsignedByteLanes);
    /// Every byte has a bin.
    static constexpr int laneBins = 256;
    /// A lane of a signed byte counts this far without overflowing.
    static constexpr std::size_t maxOffsetsPerCount = 127;
    /// The counts of the values are 16 bits wide.
    static constexpr std::size_t maxMembersForSlidingDown = std::numeric_limits<std::int16_t>::max();
    /// The values that each percentile follows. Each costs a compare for each pixel of the rim; with fewer,
    /// the percentiles leave them more often.
    static constexpr int windowValues = 4;
    /// A histogram counted anew is counted in parts, members in turn, so that one count need not wait for the
    /// last when they fall into the same bin.
    static constexpr int countingHistograms = 4;

    /// Counts for each lane, in two halves.
    using Counts = std::array<WordLanes, 2>;
    static constexpr int wordLanes = columnLanes / 2;

    /// For each lane, the members at or below base + j, for each j below windowValues.
    struct ValueWindow {
        UnsignedByteLanes base;
        Counts wideBase;
        std::array<Counts, windowValues> notAbove;
    };

    /// The lanes of `bytes` as words.
    static Counts widened(ByteLanes bytes)
    {
        // Each byte goes to the upper half of a word, and the shift brings it down with its sign.
        const ByteLanes low =
            __builtin_shufflevector(bytes, bytes, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
        const ByteLanes high =
            __builtin_shufflevector(bytes, bytes, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
        return {std::bit_cast<WordLanes>(low) >> 8, std::bit_cast<WordLanes>(high) >> 8};
    }

    /// The histograms of a vector of pixels, each of the window as it was in its own row.
    struct LaneHistograms {
        std::vector<int> bins = std::vector<int>(laneBins * columnLanes);
        std::array<int, columnLanes> rows{};
        /// For counting a window anew.
        std::array<std::array<int, laneBins>, countingHistograms> parts;

        int* of(int lane) { return bins.data() + lane * laneBins; }
    };

    void slideDown(const Rect& band, const T* values) const
    {
        const int width = widthOf(domain_);
        LaneHistograms histograms;
        for (int left = 0; left < width; left += columnLanes)
            slideStrip(band, values + left, left, std::min(columnLanes, width - left), histograms);
    }

    /// The band's pixels from column `left` on; `strip` is the top-left corner of the first one's window.
    void slideStrip(const Rect& band, const T* strip, int left, int laneCount,
                    LaneHistograms& histograms) const
    {
        std::ranges::fill(histograms.bins, 0);
        for (const std::ptrdiff_t offset : offsets_.members) {
            const T* pixels = strip + offset;
#pragma GCC unroll 16
            for (int lane = 0; lane < columnLanes; ++lane)
                ++histograms.bins[lane * laneBins + pixels[lane]];
        }
        histograms.rows.fill(band.lbound(0));

        std::array<ValueWindow, N> windows{};
        std::array<std::array<WordLanes, windowValues>, N> shares;
        for (std::size_t k = 0; k < N; ++k) {
            for (int gap = 0; gap < windowValues; ++gap)
                shares[k][gap] = WordLanes{} + static_cast<std::int16_t>(lo_ + percentiles_[k].share(gap));
        }
        const T* window = strip;
        for (int row = band.lbound(0);; ++row) {
            for (std::size_t k = 0; k < N; ++k) {
                const Percentile<T>& percentile = percentiles_[k];
                ValueWindow& values = windows[k];
                const WordLanes lower = WordLanes{} + static_cast<std::int16_t>(percentile.lower);
                const WordLanes upper = WordLanes{} + static_cast<std::int16_t>(percentile.upper);
                std::array<std::int16_t, columnLanes> results, holds;
                for (int half = 0; half < 2; ++half) {
                    // A comparison that holds is -1 in its lane.
                    WordLanes lowerValue = values.wideBase[half], upperValue = values.wideBase[half];
                    for (const Counts& notAbove : values.notAbove) {
                        lowerValue -= notAbove[half] < lower;
                        upperValue -= notAbove[half] < upper;
                    }
                    const WordLanes gap = upperValue - lowerValue;
                    WordLanes result = lowerValue + shares[k][0];
                    for (int j = 1; j < windowValues; ++j)
                        result += (gap == static_cast<std::int16_t>(j)) & (shares[k][j] - shares[k][0]);
                    // Both order statistics lie among the values when fewer than `lower` members lie at or
                    // below the first, or it is 0, and at least `upper` at or below the last.
                    const WordLanes inside =
                        ((values.notAbove.front()[half] < lower) | (values.wideBase[half] == 0)) &
                        (values.notAbove.back()[half] >= upper);
                    std::memcpy(results.data() + half * wordLanes, &result, sizeof result);
                    std::memcpy(holds.data() + half * wordLanes, &inside, sizeof inside);
                }

                T* out = percentile.output.at(row, domain_.lbound(1) + left);
                const std::ptrdiff_t step = percentile.output.columnStride;
                for (int lane = 0; lane < laneCount; ++lane)
                    out[lane * step] = static_cast<T>(results[lane]);
                for (int lane = 0; lane < laneCount; ++lane) {
                    if (row == band.lbound(0) || !holds[lane]) {
                        const int* histogram = upToDate(histograms, lane, row, strip, band.lbound(0));
                        const int result = place(values, lane, percentile, histogram, row != band.lbound(0));
                        out[lane * step] = static_cast<T>(lo_ + result);
                    }
                }
            }
            if (row == band.ubound(0))
                break;
            countRim<-1>(window, offsets_.leavingAbove, windows);
            window += stride_;
            countRim<1>(window, offsets_.enteringBelow, windows);
        }
    }

    /// The histogram of `lane` in `row`, by whichever is the least work: replaying the rim since its last,
    /// taking that of the pixel to the left one step to the right and replaying the rim since then, or
    /// counting it anew. Pixels side by side often need theirs in the same row.
    const int* upToDate(LaneHistograms& histograms, int lane, int row, const T* strip, int top) const
    {
        int* const histogram = histograms.of(lane);
        int& last = histograms.rows[lane];
        const int bins = hi_ - lo_ + 1;
        const std::size_t rim = offsets_.leavingAbove.size() + offsets_.enteringBelow.size();
        const auto replay = [&](int from) { return static_cast<std::size_t>(row - from) * rim; };
        const std::size_t anew = offsets_.members.size() + bins;
        const std::size_t fromLeft = lane == 0
                                         ? std::numeric_limits<std::size_t>::max()
                                         : bins / 4 + offsets_.leaving.size() + offsets_.entering.size() +
                                               replay(histograms.rows[lane - 1]);
        if (fromLeft < std::min(replay(last), anew)) {
            last = histograms.rows[lane - 1];
            std::copy_n(histograms.of(lane - 1), bins, histogram);
            const T* window = strip + (last - top) * stride_ + lane;
            for (const std::ptrdiff_t offset : offsets_.leaving)
                --histogram[window[offset]];
            for (const std::ptrdiff_t offset : offsets_.entering)
                ++histogram[window[offset]];
        } else if (replay(last) >= anew) {
            countAnew(histograms, histogram, strip + (row - top) * stride_ + lane);
            last = row;
        }
        const T* window = strip + (last - top) * stride_ + lane;
        for (; last < row; ++last) {
            for (const std::ptrdiff_t offset : offsets_.leavingAbove)
                --histogram[window[offset]];
            window += stride_;
            for (const std::ptrdiff_t offset : offsets_.enteringBelow)
                ++histogram[window[offset]];
        }
        return histogram;
    }

    /// The histogram of the window at `window`.
    void countAnew(LaneHistograms& histograms, int* histogram, const T* window) const
    {
        const int bins = hi_ - lo_ + 1;
        for (std::array<int, laneBins>& part : histograms.parts)
            std::fill_n(part.data(), bins, 0);
        const std::vector<std::ptrdiff_t>& members = offsets_.members;
        std::size_t i = 0;
        for (; i + countingHistograms <= members.size(); i += countingHistograms) {
#pragma GCC unroll 4
            for (int part = 0; part < countingHistograms; ++part)
                ++histograms.parts[part][window[members[i + part]]];
        }
        for (; i < members.size(); ++i)
            ++histograms.parts[0][window[members[i]]];
        for (int value = 0; value < bins; ++value) {
            int count = 0;
#pragma GCC unroll 4
            for (const std::array<int, laneBins>& part : histograms.parts)
                count += part[value];
            histogram[value] = count;
        }
    }

    /// Finds the percentile of `lane` in its histogram, and places the lane's values around it. Where they
    /// are `counted`, the search starts from them.
    static int place(ValueWindow& values, int lane, const Percentile<T>& percentile, const int* histogram,
                     bool counted)
    {
        const int half = lane / wordLanes, at = lane % wordLanes, last = windowValues - 1;
        int value = -1, notAbove = 0, share = 1;
        if (counted) {
            share = values.notAbove[last][half][at] < percentile.upper ? 0 : 2;
            const int from = values.notAbove[last][half][at] < percentile.upper ? last : 0;
            value = values.base[lane] + from;
            notAbove = values.notAbove[from][half][at];
        }
        while (notAbove < percentile.lower)
            notAbove += histogram[++value];
        while (notAbove - histogram[value] >= percentile.lower)
            notAbove -= histogram[value--];
        const int lower = value, notAboveLower = notAbove;
        while (notAbove < percentile.upper)
            notAbove += histogram[++value];
        const int upper = value;

        // The first value lies below the lower statistic, unless that is 0, and the last at or above the
        // upper one where there is room; the room left over is shared out on both sides.
        const int room = std::max(0, windowValues - 2 - (upper - lower));
        const int base = std::clamp(lower - 1 - room * share / 2, 0, laneBins - windowValues);
        int count = notAboveLower;
        for (int v = lower; v > base; --v)
            count -= histogram[v];
        for (int j = 0; j < windowValues; ++j) {
            count += j > 0 ? histogram[base + j] : 0;
            values.notAbove[j][half][at] = static_cast<std::int16_t>(count);
        }
        values.base[lane] = static_cast<std::uint8_t>(base);
        values.wideBase[half][at] = static_cast<std::int16_t>(base);
        return lower + percentile.share(upper - lower);
    }

    /// Adds `change` to the counts of the values at or above those at `offsets` from `window`.
    template <int change>
    void countRim(const T* window, const std::vector<std::ptrdiff_t>& offsets,
                  std::array<ValueWindow, N>& windows) const
    {
        for (std::size_t first = 0; first < offsets.size(); first += maxOffsetsPerCount) {
            const std::size_t last = std::min(offsets.size(), first + maxOffsetsPerCount);
            // How many pixels lie exactly j above each base, or at or below it for j = 0.
            std::array<std::array<ByteLanes, windowValues>, N> counted{};
            for (std::size_t i = first; i < last; ++i) {
                UnsignedByteLanes pixels;
                std::memcpy(&pixels, window + offsets[i], sizeof pixels);
#pragma GCC unroll 2
                for (std::size_t k = 0; k < N; ++k) {
                    const UnsignedByteLanes base = windows[k].base;
                    const UnsignedByteLanes above = (pixels > base ? pixels : base) - base;
#pragma GCC unroll 8
                    for (int j = 0; j < windowValues; ++j)
                        counted[k][j] -= above == static_cast<std::uint8_t>(j);
                }
            }
            for (std::size_t k = 0; k < N; ++k) {
                Counts notAbove{};
                for (int j = 0; j < windowValues; ++j) {
                    const Counts more = widened(counted[k][j]);
                    for (int half = 0; half < 2; ++half) {
                        notAbove[half] += more[half];
                        windows[k].notAbove[j][half] += static_cast<std::int16_t>(change) * notAbove[half];
                    }
                }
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
