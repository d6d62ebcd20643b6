// Times the counting of the colour workspace's map for a working picture of 4 megapixels, on every processor
// and on one. The window waits for it whenever the map is drawn anew.
//
//   colour_map_bench [--row] [PICTURE]
//
// The picture, or a made-up one of noise over gradients, is tiled, not enlarged, so that neighbouring pixels
// differ as much as they do in a photograph.
// With --row only the row of speed_bench's table is printed: the map of a working picture of 100 megapixels,
// by lightness and hue at 5 bits as the workspace first shows it, counted on one processor, as the release
// counted it, and on all of them.

#include "OneProcessor.h"
#include "panels/colour/ColourCount.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

using namespace Nb::colour;

namespace {

constexpr QSize workingSize(2450, 1633);
constexpr QSize largeSize(10000, 10000);
constexpr int runs = 11;
constexpr int largeRuns = 3;

struct Timing {
    double best, median;
    std::size_t cells;
};

Timing timeCounting(const CountedPixels& pixels, channel horizontal, channel vertical, int bits, int times)
{
    std::vector<double> milliseconds;
    std::size_t cells = 0;
    for (int run = 0; run < times; ++run) {
        QElapsedTimer timer;
        timer.start();
        cells = countColours(pixels, horizontal, vertical, 8 - bits).size();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::ranges::sort(milliseconds);
    return {milliseconds.front(), milliseconds[milliseconds.size() / 2], cells};
}

QImage madeUpTile()
{
    constexpr int side = 509;
    std::mt19937 random(side);
    QImage tile(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto near = [&](int value) { return std::clamp(value + int(random() % 41) - 20, 0, 255); };
            tile.setPixel(x, y, qRgb(near(x / 2), near(y / 2), near((x + y) / 4)));
        }
    }
    return tile;
}

/// Null pictures where there is no room for them.
CountedPixels tiledPicture(const QImage& tile, QSize size)
{
    CountedPixels pixels{{size, QImage::Format_RGB32}, {size, QImage::Format_Indexed8}, {}, PxStClasses};
    if (pixels.picture.isNull() || pixels.statuses.isNull())
        return {};
    const QImage source = tile.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(source.constScanLine(y % source.height()));
        QRgb* to = reinterpret_cast<QRgb*>(pixels.picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            to[x] = from[x % source.width()];
    }
    pixels.statuses.fill(PxStUnassigned);
    return pixels;
}

} // namespace

int main(int argc, char** argv)
{
    const bool asRow = argc >= 2 && std::strcmp(argv[1], "--row") == 0;
    const int pictureAt = asRow ? 2 : 1;
    const QImage tile = argc > pictureAt ? QImage(argv[pictureAt]) : madeUpTile();
    if (tile.isNull() || argc > pictureAt + 1) {
        std::fputs("usage: colour_map_bench [--row] [PICTURE]\n", stderr);
        return 1;
    }
    const CountedPixels pixels = tiledPicture(tile, asRow ? largeSize : workingSize);
    if (pixels.picture.isNull()) {
        std::fputs("colour_map_bench: no memory for the picture\n", stderr);
        return 1;
    }
    if (asRow) {
        const auto count = [&] { return timeCounting(pixels, lightness, hue, 5, largeRuns); };
        const Timing alone = onOneProcessor(count), all = count();
        std::printf("| Colour workspace's map of 100 MP at 1:1, to the window going on: one processor; all | "
                    "0.3 s | %.2f s; %.2f s |\n",
                    alone.median / 1000, all.median / 1000);
        return 0;
    }
    for (int bits : {5, 8}) {
        for (const auto& [axes, horizontal, vertical] :
             {std::tuple("lightness/hue", lightness, hue), {"red/green", red, green}}) {
            const auto count = [&] { return timeCounting(pixels, horizontal, vertical, bits, runs); };
            const Timing alone = onOneProcessor(count), all = count();
            std::printf(
                "%-14s %d bits %6zu cells   one processor: best %5.1f ms, median %5.1f ms   all: best "
                "%5.1f ms, median %5.1f ms\n",
                axes, bits, all.cells, alone.best, alone.median, all.best, all.median);
        }
    }
}
