#include "panels/colour/ColourCount.h"

#include <vector>

using namespace Nb::colour;

namespace {

/// The sums of every cell, occupied or not, in the order of `ColourMap::Lexi2Less`.
using Sums = std::vector<ColourMap::ThirdAndHist>;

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

template <space Space>
Sums build(const CountedPixels& pixels, QRect region, Grid grid)
{
    Sums sums(grid.steps() * grid.steps());
    const QPoint inMask = region.topLeft() - pixels.mask.offset();
    const PxPixelStatus classes = pixels.classes;
    for (int row = 0; row < region.height(); ++row) {
        const int y = region.top() + row;
        const QRgb* colours = reinterpret_cast<const QRgb*>(pixels.picture.constScanLine(y)) + region.left();
        const uchar* statuses = pixels.statuses.constScanLine(y) + region.left();
        const uchar* inside =
            pixels.mask.isNull() ? nullptr : pixels.mask.constScanLine(inMask.y() + row) + inMask.x();
        for (int column = 0, width = region.width(); column < width; ++column) {
            if ((statuses[column] & classes) && (!inside || inside[column]))
                addPixel<Space>(colours[column], grid, sums.data());
        }
    }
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

ColourMap::Cells countColours(const CountedPixels& pixels, channel horizontal, channel vertical, int bitShift)
{
    if (!arePlane(horizontal, vertical))
        return {};
    const Grid grid{componentIndex(horizontal), componentIndex(vertical), bitShift};
    const auto builder = isHlsChannel(horizontal) ? build<hls> : build<rgb>;
    return meansOf(builder(pixels, regionOf(pixels), grid), grid.steps());
}
