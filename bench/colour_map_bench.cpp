// Times the counting of the colour workspace's map for a working picture of 4 megapixels.
//
//   colour_map_bench PICTURE
//
// The picture is tiled, not enlarged, so that neighbouring pixels differ as much as they do in a photograph.

#include "panels/colour/ColourCount.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Nb::colour;

namespace {

constexpr QSize workingSize(2450, 1633);
constexpr int runs = 11;

void timeCounting(const char* axes, const CountedPixels& pixels, channel horizontal, channel vertical,
                  int bits)
{
    std::vector<double> milliseconds;
    size_t cells = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        cells = countColours(pixels, horizontal, vertical, 8 - bits).size();
        milliseconds.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::ranges::sort(milliseconds);
    std::printf("%-14s %d bits %6zu cells   best %5.1f ms   median %5.1f ms\n", axes, bits, cells,
                milliseconds.front(), milliseconds[runs / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    const QImage tile(argc == 2 ? argv[1] : "");
    if (tile.isNull()) {
        std::fputs("usage: colour_map_bench PICTURE\n", stderr);
        return 1;
    }
    CountedPixels pixels{
        {workingSize, QImage::Format_RGB32}, {workingSize, QImage::Format_Indexed8}, {}, PxStClasses};
    QPainter(&pixels.picture).fillRect(pixels.picture.rect(), tile);
    pixels.statuses.fill(PxStUnassigned);
    for (int bits : {5, 8}) {
        timeCounting("lightness/hue", pixels, lightness, hue, bits);
        timeCounting("red/green", pixels, red, green, bits);
    }
}
