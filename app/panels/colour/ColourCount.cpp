#include "panels/colour/ColourCount.h"

#include "image/OrderedBands.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

using namespace Nb::colour;

namespace {

/// The sums of every cell, occupied or not, in the order of `ColourMap::Lexi2Less`.
using Sums = std::vector<ColourMap::ThirdAndHist>;

/// The fewest rows that the counting gives a band of its own: fewer are counted sooner than a thread starts.
constexpr int leastRowsPerBand = 64;
/// A band counts into sums of its own, which must first be cleared and then added up: it is given at least
/// this many pixels for each cell.
constexpr std::int64_t leastPixelsPerCell = 64;
/// The most memory that the bands' sums take together.
constexpr std::size_t mostBandBytes = std::size_t(16) << 20;

/// The red, green or blue byte, by its place in a `Triple`. Much quicker than building one to index it.
int byteOf(QRgb colour, int place)
{
    return (colour >> (16 - 8 * place)) & 0xFF;
}

struct Grid {
    int horizontal; ///< The axes, as places in a `Triple`.
    int vertical;
    int shift;

    int steps() const { return channelValueCount >> shift; }
    int cellOf(int across, int up) const { return (across >> shift) * steps() + (up >> shift); }
};

QRect regionOf(const CountedPixels& pixels)
{
    const QRect whole = pixels.picture.rect() & pixels.statuses.rect();
    return pixels.mask.isNull() ? whole : whole & QRect(pixels.mask.offset(), pixels.mask.size());
}

template <space Space>
void addPixel(QRgb colour, const Grid& grid, ColourMap::ThirdAndHist* sums)
{
    if constexpr (Space == hls) {
        const Triple values = componentsOf(colour, hue);
        auto& cell = sums[grid.cellOf(values[grid.horizontal], values[grid.vertical])];
        cell.third += qRed(colour);
        cell.green += qGreen(colour);
        cell.blue += qBlue(colour);
        ++cell.hist;
    } else {
        auto& cell = sums[grid.cellOf(byteOf(colour, grid.horizontal), byteOf(colour, grid.vertical))];
        cell.third += byteOf(colour, remainingComponent(grid.horizontal, grid.vertical));
        ++cell.hist;
    }
}

/// Adds the rows `first` to `end` (not included) of `region`, counted from its top, to `sums`, until
/// `stopped` says true.
template <space Space>
void countRows(const CountedPixels& pixels, QRect region, int first, int end, Grid grid,
               ColourMap::ThirdAndHist* sums, const std::function<bool()>& stopped)
{
    const QPoint inMask = region.topLeft() - pixels.mask.offset();
    const PxPixelStatus classes = pixels.classes;
    for (int row = first; row < end; ++row) {
        if (stopped && stopped())
            return;
        const int y = region.top() + row;
        const QRgb* colours = reinterpret_cast<const QRgb*>(pixels.picture.constScanLine(y)) + region.left();
        const uchar* statuses = pixels.statuses.constScanLine(y) + region.left();
        const uchar* inside =
            pixels.mask.isNull() ? nullptr : pixels.mask.constScanLine(inMask.y() + row) + inMask.x();
        for (int column = 0, width = region.width(); column < width; ++column) {
            if ((statuses[column] & classes) && (!inside || inside[column]))
                addPixel<Space>(colours[column], grid, sums);
        }
    }
}

/// Counts bands of rows side by side, each into sums of its own, which the calling thread then adds up band
/// after band. The sums are whole numbers, so they come out as one pass over the rows makes them.
template <space Space>
void countInBands(const CountedPixels& pixels, QRect region, Grid grid, int bands, Sums& sums,
                  const std::function<bool()>& stopped)
{
    std::vector<Sums> bandSums(std::size_t(bands), Sums(sums.size()));
    const auto firstRowOf = [&](int band) { return int(std::int64_t(region.height()) * band / bands); };
    OrderedBands work;
    work.count = bands;
    work.inFlight = bands;
    work.make = [&](int band) {
        countRows<Space>(pixels, region, firstRowOf(band), firstRowOf(band + 1), grid,
                         bandSums[std::size_t(band)].data(), stopped);
    };
    work.take = [&](int band) {
        const Sums& slot = bandSums[std::size_t(band)];
        for (std::size_t cell = 0; cell < sums.size(); ++cell) {
            if (slot[cell].hist == 0)
                continue;
            sums[cell].third += slot[cell].third;
            sums[cell].hist += slot[cell].hist;
            sums[cell].green += slot[cell].green;
            sums[cell].blue += slot[cell].blue;
        }
    };
    runInOrder(work, bands - 1);
}

template <space Space>
Sums build(const CountedPixels& pixels, QRect region, Grid grid, const std::function<bool()>& stopped)
{
    Sums sums(std::size_t(grid.steps()) * std::size_t(grid.steps()));
    const std::int64_t area = std::int64_t(region.width()) * region.height();
    const int bands = int(std::min<std::int64_t>(
        {region.height() / leastRowsPerBand, area / (leastPixelsPerCell * std::int64_t(sums.size())),
         processorCount(), std::int64_t(mostBandBytes / (sums.size() * sizeof(ColourMap::ThirdAndHist)))}));
    if (bands > 1) {
        try {
            countInBands<Space>(pixels, region, grid, bands, sums, stopped);
            return sums;
        } catch (const std::bad_alloc&) {
            // Without room for the bands' sums, one pass counts it all.
            std::fill(sums.begin(), sums.end(), ColourMap::ThirdAndHist{});
        }
    }
    countRows<Space>(pixels, region, 0, region.height(), grid, sums.data(), stopped);
    return sums;
}

ColourMap::Cells meansOf(const Sums& sums, int steps)
{
    ColourMap::Cells cells;
    for (int index = 0; index < std::ssize(sums); ++index) {
        const auto& [third, count, green, blue] = sums[index];
        if (count == 0)
            continue;
        const ColourMap::TwoChannels key{std::uint16_t(index / steps), std::uint16_t(index % steps)};
        cells.emplace_hint(cells.end(), key,
                           ColourMap::ThirdAndHist{third / count, count, green / count, blue / count});
    }
    return cells;
}

} // namespace

ColourMap::Cells countColours(const CountedPixels& pixels, channel horizontal, channel vertical, int bitShift,
                              const std::function<bool()>& stopped)
{
    if (!arePlane(horizontal, vertical))
        return {};
    const Grid grid{componentIndex(horizontal), componentIndex(vertical), bitShift};
    const auto builder = isHlsChannel(horizontal) ? build<hls> : build<rgb>;
    const Sums sums = builder(pixels, regionOf(pixels), grid, stopped);
    if (stopped && stopped())
        return {};
    return meansOf(sums, grid.steps());
}
