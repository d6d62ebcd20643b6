#pragma once

#include "classification/Blending.h"
#include "classification/blending/marks.h"
#include "utility/Threads.h"
#include "utility/Utility.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace classification {

/// The output pixels that a working rectangle covers.
Rect scaledToOutput(const Rect& bounds, const OutputScale& scale);

/// Where the centre of an output row (or column) falls among the working rows of a region.
struct AxisSample {
    int lower;    ///< The row whose centre lies at or before it.
    int upper;    ///< The row whose centre lies after it.
    int nearest;  ///< The row that covers it.
    float weight; ///< Of `lower`; `upper` has the rest.
};

/// The four working pixels around the centre of an output pixel.
struct Neighbourhood {
    AxisSample row;
    AxisSample column;

    /// Interpolates `valueAt(row, column)`.
    template <typename ValueAt>
    float bilinear(ValueAt valueAt) const
    {
        const float rowRest = 1 - row.weight, columnRest = 1 - column.weight;
        return row.weight * column.weight * float(valueAt(row.lower, column.lower)) +
               rowRest * column.weight * float(valueAt(row.upper, column.lower)) +
               row.weight * columnRest * float(valueAt(row.lower, column.upper)) +
               rowRest * columnRest * float(valueAt(row.upper, column.upper));
    }
};

/// An output pixel that is neither wholly Keep nor wholly Delete.
struct MixedPixel {
    int row;
    int column;
    Neighbourhood around;
    float keepShare;
    float deleteShare;
};

/// A region of the status map as the output pixels see it. Only reads, so threads may share one.
class RegionSampler {
public:
    /// `bigBounds` is the region scaled to the output and clipped to it. `status` must outlive the sampler.
    RegionSampler(const ByteArray& status, const Rect& bounds, const Rect& bigBounds,
                  const OutputScale& scale);

    const Rect& bigBounds() const { return bigBounds_; }
    const AxisSample& row(int outputRow) const { return rows_[outputRow - bigBounds_.lbound(0)]; }
    const AxisSample& column(int outputColumn) const { return columns_[outputColumn - bigBounds_.lbound(1)]; }

    std::uint8_t statusAt(int workingRow, int workingColumn) const
    {
        return rowPointer(status_, workingRow)[workingColumn];
    }

    /// The status of the working pixel that covers an output pixel.
    std::uint8_t statusUnder(int outputRow, int outputColumn) const
    {
        return statusAt(row(outputRow).nearest, column(outputColumn).nearest);
    }

    /// Sorts the pixels of an output row that are pending, and whose source has at least `minAlpha`:
    /// calls `onKeep(column)`, `onDelete(column)` or `onMixed(MixedPixel)`.
    template <typename T, typename OnKeep, typename OnDelete, typename OnMixed>
    void classifyRow(int outputRow, const ColourArray<T>& input, float minAlpha, OnKeep onKeep,
                     OnDelete onDelete, OnMixed onMixed) const
    {
        const AxisSample vertical = row(outputRow);
        const std::uint8_t* above = rowPointer(status_, vertical.lower);
        const std::uint8_t* below = rowPointer(status_, vertical.upper);
        const std::uint8_t* nearest = rowPointer(status_, vertical.nearest);
        const Colour<T>* source = rowPointer(input, outputRow);

        int x = bigBounds_.lbound(1) - 1;
        for (const AxisSample& horizontal : columns_) {
            ++x;
            if (!isPending(nearest[horizontal.nearest]) || float(source[x].alpha()) < minAlpha)
                continue;
            const Neighbourhood around{vertical, horizontal};
            const int common = above[horizontal.lower] & above[horizontal.upper] & below[horizontal.lower] &
                               below[horizontal.upper];
            const int any = above[horizontal.lower] | above[horizontal.upper] | below[horizontal.lower] |
                            below[horizontal.upper];
            const auto shareOf = [&](int bit) {
                if (!(any & bit) || (common & bit))
                    return (common & bit) ? 1.0f : 0.0f;
                return around.bilinear([&](int r, int c) { return (statusAt(r, c) & bit) != 0; });
            };

            const float keepShare = shareOf(PxStForeground), deleteShare = shareOf(PxStBackground);
            if (keepShare > wholeShare)
                onKeep(x);
            else if (deleteShare > wholeShare)
                onDelete(x);
            else
                onMixed(MixedPixel{outputRow, x, around, keepShare, deleteShare});
        }
    }

    /// Writes the pixels that classifyRow() finds: Keep opaque in its own colour, Delete as transparent
    /// black, and any other as `mix(MixedPixel)` says.
    template <int N, typename Mix>
    void renderRow(int outputRow, PixelArray<N>& output, const PixelArray<N>& input, float minAlpha,
                   Mix mix) const
    {
        const auto* source = rowPointer(input, outputRow);
        auto* target = rowPointer(output, outputRow);
        classifyRow(
            outputRow, input, minAlpha,
            [=](int x) {
                target[x] = source[x];
                target[x].alpha() = PixelFormat<N>::maximum;
            },
            [=](int x) { target[x] = {}; },
            [&](const MixedPixel& pixel) { target[pixel.column] = mix(pixel); });
    }

private:
    /// A pixel with more than this share of one class is wholly of that class.
    static constexpr double wholeShare = 0.99;

    const ByteArray& status_;
    Rect bigBounds_;
    std::vector<AxisSample> rows_;
    std::vector<AxisSample> columns_;
};

/// How many pixels of light work a thread gets between two chances to cancel.
constexpr int lightWorkPerThread = 1 << 18;

/// To the caller, `compute(row); report(row);` for each row of `area`. In fact the engine's threads share out
/// the computing of a strip, about `pixelsPerThread` each, and then the caller's thread makes its reports.
template <typename Compute, typename Report>
void forEachRowInStrips(const Rect& area, int pixelsPerThread, Compute compute, Report report)
{
    if (empty(area))
        return;
    const int workers = threads::workersFor(areaOf(area));
    const int stripHeight = std::max(pixelsPerThread / widthOf(area), 2) * workers;
    for (int top = area.lbound(0); top <= area.ubound(0); top += stripHeight) {
        const int height = std::min(stripHeight, area.ubound(0) - top + 1);
        threads::parallelFor(
            height, [&](int offset) { compute(top + offset); }, {}, workers);
        for (int row = top; row < top + height; ++row)
            report(row);
    }
}

} // namespace classification
