// Times work that the window's thread does on a picture of 100 megapixels, each beside the way it was done
// before, in the same run:
//  - the mask of a patch, or of a lasso, drawn over the whole picture: the shape is painted into bits, which
//    are then unpacked into a byte a pixel, once by the toolkit's conversion on the calling thread and once
//    in bands side by side, as now; the two masks must be the same;
//  - the 8-bit copy of a 16-bit picture, brought up to date after a cut-out has written it all: on one
//    processor, where it takes about as long as the one pass of before, and on all of them;
//  - the working copy at half the resolution, which a change of the Workspace Resolution makes: the same,
//    and the two copies must be the same.
//
//   window_bench

#include "OneProcessor.h"
#include "image/ImageDescriptors.h"
#include "image/OvSourceImage.h"
#include "image/PixelViews.h"

#include <QBitmap>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <vector>

namespace {

constexpr QSize largeSize(10000, 10000);
constexpr int runs = 3;

double medianSeconds(const std::function<void()>& work)
{
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::ranges::sort(seconds);
    return seconds[seconds.size() / 2];
}

bool maskRow()
{
    QImage bits;
    const double painting = medianSeconds([&] {
        QBitmap bitmap(largeSize);
        bitmap.fill(Qt::color0);
        QPainter painter(&bitmap);
        painter.setPen(Qt::color1);
        painter.setBrush(Qt::color1);
        painter.drawEllipse(QRectF(QPointF(2.5, 3.25), QSizeF(largeSize) - QSizeF(6, 7)));
        painter.end();
        bits = bitmap.toImage();
    });
    if (bits.isNull()) {
        std::fputs("window_bench: no memory for the mask\n", stderr);
        return false;
    }
    QImage before, now;
    const double converting = medianSeconds([&] { before = bits.convertToFormat(QImage::Format_Indexed8); });
    const double unpacking = medianSeconds([&] { now = unpackedMask(bits, bits.rect()); });
    if (before.isNull() || now.isNull() || now != before) {
        std::fputs("window_bench: the unpacked mask differs from the toolkit's, or found no room\n", stderr);
        return false;
    }
    std::printf(
        "| Mask of a patch over the whole of 100 MP, on the window's thread: painted; then the toolkit's "
        "conversion, as before; unpacked in bands, now | none | %.2f s; %.2f s; %.2f s |\n",
        painting, converting, unpacking);
    return true;
}

bool proxyRow()
{
    using Pixel16 = std::array<std::uint16_t, 4>;
    std::vector<Pixel16> pixels;
    try {
        pixels.resize(std::size_t(largeSize.width()) * largeSize.height());
    } catch (const std::bad_alloc&) {
        std::fputs("window_bench: no memory for the 16-bit picture\n", stderr);
        return false;
    }
    std::uint32_t seed = 1;
    for (Pixel16& pixel : pixels)
        pixel = {std::uint16_t((seed = seed * 1664525 + 1013904223) >> 17), std::uint16_t(seed >> 18),
                 std::uint16_t(seed >> 19), 32768};
    OvSourceImage picture(gil::interleaved_view(largeSize.width(), largeSize.height(),
                                                reinterpret_cast<gil::bgra16_pixel_t*>(pixels.data()),
                                                largeSize.width() * sizeof(Pixel16)),
                          "bench");
    if (!picture.isValid()) {
        std::fputs("window_bench: no memory for the 16-bit picture's copy\n", stderr);
        return false;
    }
    const auto bringUpToDate = [&] {
        return medianSeconds([&] {
            picture.markMasterChanged();
            picture.syncProxy();
        });
    };
    const double alone = onOneProcessor(bringUpToDate), all = bringUpToDate();
    std::printf("| 8-bit copy of a 16-bit picture of 100 MP after a cut-out, on the window's thread: one "
                "processor, as before; all | none | %.2f s; %.2f s |\n",
                alone, all);
    return true;
}

bool workingCopyRow()
{
    QImage picture(largeSize, QImage::Format_ARGB32);
    QImage alone(largeSize / 2, QImage::Format_ARGB32), all(alone.size(), alone.format());
    if (picture.isNull() || alone.isNull() || all.isNull()) {
        std::fputs("window_bench: no memory for the working copy\n", stderr);
        return false;
    }
    std::uint32_t seed = 1;
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = (seed = seed * 1664525 + 1013904223) | 0xFF000000;
    }
    const PxImage from = pxImageView(picture);
    const auto scaleInto = [&](QImage& reduced) {
        return medianSeconds([&] {
            const PxImage to = pxImageViewWritable(reduced);
            PxScaleImage(to.width, to.height, to.rowBytes, to.pixelType, to.data, from.width, from.height,
                         from.rowBytes, from.pixelType, from.data, nullptr, nullptr);
        });
    };
    const double one = onOneProcessor([&] { return scaleInto(alone); }), every = scaleInto(all);
    if (alone != all) {
        std::fputs("window_bench: the working copy differs on one processor and on all\n", stderr);
        return false;
    }
    std::printf(
        "| Working copy of 100 MP at 1:2, on the window's thread when the Workspace Resolution changes: "
        "one processor, as before; all | none | %.2f s; %.2f s |\n",
        one, every);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules("*.warning=false");
    const QGuiApplication application(argc, argv);
    const bool masked = maskRow();
    const bool copied = proxyRow();
    return masked && copied && workingCopyRow() ? 0 : 1;
}
