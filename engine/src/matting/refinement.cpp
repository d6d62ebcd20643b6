#include "matting/refinement.h"

#include "classification/blending/MixingLine.h"
#include "morphology/domains.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik::matting {

using namespace classification;

namespace {

/// The neighbour from which a Keep pixel borrows its background: the first in raster order that is not Keep.
std::optional<Index> backgroundDonor(const RegionSampler& region, int row, int column)
{
    if (!(region.statusAt(region.row(row).lower, region.column(column).lower) & PxStForeground))
        return std::nullopt;
    const Rect& area = region.bigBounds();
    for (int down = -1; down <= 1; ++down) {
        for (int across = -1; across <= 1; ++across) {
            const int y = std::clamp(row + down, area.lbound(0), area.ubound(0));
            const int x = std::clamp(column + across, area.lbound(1), area.ubound(1));
            if ((down != 0 || across != 0) && !(region.statusUnder(y, x) & PxStForeground))
                return Index(y, x);
        }
    }
    return std::nullopt;
}

/// Rows between two reports of the passes over a whole region.
constexpr int rowsPerReport = 16;

/// A pixel of a row that has a donor, and where the donor is.
struct Borrowing {
    int column;
    Index donor;
};

/// For each row of the region, the pixels that `consider(row)` names and that have a donor, from left to
/// right. `consider(row)` gives the test of a column of that row. The rows are found side by side.
template <typename Consider>
std::vector<std::vector<Borrowing>> findDonors(const RegionSampler& region, Consider consider,
                                               Progress progress)
{
    const Rect& area = region.bigBounds();
    std::vector<std::vector<Borrowing>> donors(std::size_t(heightOf(area)));
    forEachRowInStrips(
        area, lightWorkPerThread,
        [&](int row) {
            std::vector<Borrowing>& found = donors[std::size_t(row - area.lbound(0))];
            const auto considered = consider(row);
            for (int column = area.lbound(1); column <= area.ubound(1); ++column) {
                if (const auto donor =
                        considered(column) ? backgroundDonor(region, row, column) : std::nullopt)
                    found.push_back({column, *donor});
            }
        },
        [&](int row) {
            if ((row - area.lbound(0)) % rowsPerReport == 0)
                progress.report(float(row - area.lbound(0)) / float(heightOf(area)));
        });
    return donors;
}

/// Reports the share of `area`'s rows done, every so many rows, in either direction.
void reportRows(Progress& progress, const Rect& area, int row, bool upwards = false)
{
    const int done = upwards ? area.ubound(0) - row : row - area.lbound(0);
    if (done % rowsPerReport == 0)
        progress.report(float(done) / float(heightOf(area)));
}

/// In place and in raster order: a donor may itself have borrowed already.
template <typename T>
void borrowBackgrounds(ColourMap<T>& bgMap, const RegionSampler& region, const ByteArray& inputs,
                       Progress progress)
{
    const Rect area = domainOf(bgMap);
    const auto matters = [&](int row) {
        return [line = rowPointer(inputs, row)](int column) { return line[column] != 0; };
    };
    const std::vector<std::vector<Borrowing>> donors =
        findDonors(region, matters, progress.subRange(0, 0.8f));
    Progress copying = progress.subRange(0.8f, 1);
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        reportRows(copying, area, row);
        for (const Borrowing& borrowing : donors[std::size_t(row - area.lbound(0))])
            bgMap(row, borrowing.column) = bgMap(borrowing.donor);
    }
}

/// One column of three pixels, sorted in each channel.
struct SortedColumn {
    int low[3];
    int middle[3];
    int high[3];
};

template <typename T>
SortedColumn sortedColumn(const Vec<T, 3>& above, const Vec<T, 3>& here, const Vec<T, 3>& below)
{
    SortedColumn column;
    for (int channel = 0; channel < 3; ++channel) {
        const int a = above[channel], b = here[channel], c = below[channel];
        column.low[channel] = lesser(lesser(a, b), c);
        column.middle[channel] = medianOf(a, b, c);
        column.high[channel] = greater(greater(a, b), c);
    }
    return column;
}

/// With each column of three sorted, the median of the nine is that of the greatest low, the median middle
/// and the least high.
template <typename T>
T medianOfNine(const SortedColumn& left, const SortedColumn& centre, const SortedColumn& right, int channel)
{
    return T(medianOf(greater(greater(left.low[channel], centre.low[channel]), right.low[channel]),
                      medianOf(left.middle[channel], centre.middle[channel], right.middle[channel]),
                      lesser(lesser(left.high[channel], centre.high[channel]), right.high[channel])));
}

/// In place, a band of rows at a time, each band on one thread holding copies of the three unfiltered rows
/// that it reads, and of the rows beside it that other bands overwrite. The edge of the map is repeated
/// outwards.
template <typename T>
void medianFilter(ColourMap<T>& map, const ByteArray& inputs, Progress progress)
{
    constexpr int bandRows = 64;
    constexpr int bandsPerWorker = 2;
    using Row = std::vector<Vec<T, 3>>;

    const Rect area = domainOf(map);
    if (empty(area))
        return;
    const int width = widthOf(area), left = area.lbound(1);
    const int bands = (heightOf(area) - 1) / bandRows + 1;
    const auto firstRow = [&](int band) { return area.lbound(0) + band * bandRows; };
    const auto lastRow = [&](int band) { return std::min(firstRow(band) + bandRows - 1, area.ubound(0)); };
    // A row as it is now, one pixel wider on each side.
    const auto copyOf = [&](int row, Row& line) {
        const Vec<T, 3>* from = rowPointer(map, std::clamp(row, area.lbound(0), area.ubound(0))) + left;
        line.resize(std::size_t(width) + 2);
        std::copy_n(from, width, line.begin() + 1);
        line.front() = from[0];
        line.back() = from[width - 1];
    };

    std::vector<Row> aboveBands(static_cast<std::size_t>(bands)), belowBands(static_cast<std::size_t>(bands));
    for (int band = 0; band < bands; ++band) {
        copyOf(firstRow(band) - 1, aboveBands[std::size_t(band)]);
        copyOf(lastRow(band) + 1, belowBands[std::size_t(band)]);
    }

    const auto filterBand = [&](int band) {
        Row above = std::move(aboveBands[std::size_t(band)]), here, below;
        copyOf(firstRow(band), here);
        for (int row = firstRow(band); row <= lastRow(band); ++row) {
            if (row < lastRow(band))
                copyOf(row + 1, below);
            else
                below = std::move(belowBands[std::size_t(band)]);
            const std::uint8_t* matters = rowPointer(inputs, row) + left;
            Vec<T, 3>* target = rowPointer(map, row) + left;
            // Pointers of its own, which the bytes written cannot alias, to the rows' first pixels; and the
            // sorted columns around the last pixel filtered, which its right neighbour shares.
            const Vec<T, 3>*const up = above.data() + 1, *const middle = here.data() + 1,
                                  *const down = below.data() + 1;
            const auto columnAt = [&](int i) { return sortedColumn(up[i], middle[i], down[i]); };
            SortedColumn window[3];
            int held = -2;
            for (int i = 0; i < width; ++i) {
                if (!matters[i])
                    continue;
                if (held == i - 1) {
                    window[0] = window[1];
                    window[1] = window[2];
                    window[2] = columnAt(i + 1);
                } else {
                    for (int k = 0; k < 3; ++k)
                        window[k] = columnAt(i - 1 + k);
                }
                held = i;
                for (int channel = 0; channel < 3; ++channel)
                    target[i][channel] = medianOfNine<T>(window[0], window[1], window[2], channel);
            }
            std::swap(above, here);
            std::swap(here, below);
        }
    };

    // In rounds, after each of which the calling thread reports every band of the round: so the reports are
    // the same whatever the number of threads.
    const int workers = threads::workersFor(std::size_t(areaOf(area)));
    const int round = bandsPerWorker * workers;
    for (int first = 0; first < bands; first += round) {
        const int count = std::min(round, bands - first);
        threads::parallelFor(
            count, [&](int offset) { filterBand(first + offset); }, {}, workers);
        for (int done = first + 1; done <= first + count; ++done)
            progress.report(float(done) / float(bands));
    }
}

} // namespace

ByteArray refinementInputs(const ByteArray& read, const RegionSampler& region, Progress progress)
{
    const Rect& area = region.bigBounds();
    const int left = area.lbound(1), right = area.ubound(1);
    ByteArray inputs = createFilledArray<std::uint8_t>(morphology::expand(area, 1), 0);

    // The medians read one pixel around: a pixel is an input when one of the nine around it is read. Each row
    // gathers, into `near` with a column of nothing on either side, whether any of the three rows around it
    // is read in a column.
    const Rect spread = domainOf(inputs);
    forEachRowInStrips(
        spread, lightWorkPerThread,
        [&](int y) {
            // Counted loops over local bounds, which no byte that is written can alias, so that they
            // vectorise.
            const int width = widthOf(area);
            std::vector<std::uint8_t> near(std::size_t(width) + 4, 0);
            std::uint8_t* column = near.data() + 2;
            for (int row = std::max(y - 1, area.lbound(0)); row <= std::min(y + 1, area.ubound(0)); ++row) {
                const std::uint8_t* isRead = rowPointer(read, row) + left;
                for (int x = 0; x < width; ++x)
                    column[x] |= isRead[x];
            }
            std::uint8_t* line = rowPointer(inputs, y) + left;
            for (int x = -1; x <= width; ++x)
                line[x] = (column[x - 1] | column[x] | column[x + 1]) != 0;
        },
        [&](int y) {
            if ((y - spread.lbound(0)) % rowsPerReport == 0)
                progress.report(0.4f * float(y - spread.lbound(0)) / float(heightOf(spread)));
        });

    // Against the order of borrowing, so that a donor's own donor is found too. A pixel that is no input yet
    // can become one only as a donor, which is never Keep beneath: only those and the inputs can have to look
    // for a donor of their own, and they look beforehand, side by side.
    // Where a row and a column cover the same working pixel as their lower corners, a pixel is Keep beneath
    // exactly when it is Keep at its lower corner.
    std::vector<std::uint8_t> offCorner(std::size_t(widthOf(area)));
    for (int column = left; column <= right; ++column)
        offCorner[std::size_t(column - left)] = region.column(column).lower != region.column(column).nearest;
    const auto mayBorrow = [&](int row) {
        const AxisSample& vertical = region.row(row);
        const bool rowOffCorner = vertical.lower != vertical.nearest;
        return [&, vertical, rowOffCorner, line = rowPointer(inputs, row)](int column) {
            if (line[column])
                return true;
            if (!rowOffCorner && !offCorner[std::size_t(column - left)])
                return false;
            const AxisSample& horizontal = region.column(column);
            return (region.statusAt(vertical.lower, horizontal.lower) & PxStForeground) &&
                   !(region.statusAt(vertical.nearest, horizontal.nearest) & PxStForeground);
        };
    };
    const std::vector<std::vector<Borrowing>> donors =
        findDonors(region, mayBorrow, progress.subRange(0.4f, 0.8f));
    Progress marking = progress.subRange(0.8f, 1);
    for (int row = area.ubound(0); row >= area.lbound(0); --row) {
        reportRows(marking, area, row, true);
        const std::uint8_t* matters = rowPointer(inputs, row);
        const std::vector<Borrowing>& found = donors[std::size_t(row - area.lbound(0))];
        for (auto borrowing = found.rbegin(); borrowing != found.rend(); ++borrowing) {
            if (matters[borrowing->column])
                inputs(borrowing->donor) = 1;
        }
    }
    return subArray(inputs, area);
}

template <typename T>
void refineMaps(ColourMap<T>& fgMap, ColourMap<T>& bgMap, const RegionSampler& region,
                const ByteArray& inputs, Progress progress)
{
    medianFilter(fgMap, inputs, progress.subRange(0, 0.4f));
    borrowBackgrounds(bgMap, region, inputs, progress.subRange(0.4f, 0.6f));
    medianFilter(bgMap, inputs, progress.subRange(0.6f, 1));
    progress.report(1);
}

template void refineMaps(ColourMap<std::uint8_t>&, ColourMap<std::uint8_t>&, const RegionSampler&,
                         const ByteArray&, Progress);
template void refineMaps(ColourMap<std::uint16_t>&, ColourMap<std::uint16_t>&, const RegionSampler&,
                         const ByteArray&, Progress);

} // namespace tarvik::matting
