// Times what the window's thread does to give the engine the mask of a patch, or of a lasso, drawn over the
// whole of a working picture of 100 megapixels: the shape is painted into bits, which are then unpacked into
// a byte a pixel, as the toolkit's conversion did it on the calling thread and as they are unpacked now, in
// bands side by side. The two masks must be the same.
//
//   mask_bench

#include "image/ImageDescriptors.h"

#include <QBitmap>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules("*.warning=false");
    const QGuiApplication application(argc, argv);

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
        std::fputs("mask_bench: no memory for the mask\n", stderr);
        return 1;
    }
    QImage before, now;
    const double converting = medianSeconds([&] { before = bits.convertToFormat(QImage::Format_Indexed8); });
    const double unpacking = medianSeconds([&] { now = unpackedMask(bits, bits.rect()); });
    if (before.isNull() || now.isNull() || now != before) {
        std::fputs("mask_bench: the unpacked mask differs from the toolkit's, or found no room\n", stderr);
        return 1;
    }
    std::printf(
        "| Mask of a patch over the whole of 100 MP, on the window's thread: painted; then the toolkit's "
        "conversion, as before; unpacked in bands, now | none | %.2f s; %.2f s; %.2f s |\n",
        painting, converting, unpacking);
    return 0;
}
