#include "image/processors/GaussianBlur.h"

#include "image/processors/ProcessorGauss.h"
#include "support/ThreadStart.h"

#include <chrono>
#include <numbers>
#include <stdexcept>

namespace {

constexpr std::chrono::seconds Patience(100);

float sigmaFor(double scale, QSize size)
{
    double sigma = (1 / scale) * (1 / (2 * std::numbers::pi));
    // An absurdly wide curve becomes one that fits into the image.
    for (const double side : {size.width(), size.height()}) {
        if (sigma > 3 * side)
            sigma = side * 2 / 7;
    }
    return float(sigma);
}

} // namespace

void gaussianBlur(const QImage& source, QImage& target, double scale)
{
    if (source.isNull())
        return;
    const QImage working = source.convertToFormat(QImage::Format_ARGB32);
    if (working.format() != QImage::Format_ARGB32)
        throw std::runtime_error("The image cannot be converted for blurring");
    target = working.copy();
    if (!(scale > 0 && scale < 1))
        return;

    const float sigma = sigmaFor(scale, working.size());
    tarvik::ProcessorGauss<true, true, true, true> blur(&target, &working, sigma);
    // The blur needs no event loop, and the toolkit's dispatcher would open a file on the new thread, after
    // `startThread` has seen that one may be opened.
    giveInertEventDispatcher(blur);
    if (!startThread(blur)) {
        dropUnusedEventDispatcher(blur);
        // The caller waits either way; here it waits without the patience, which only a thread could end.
        tarvik::blurBytes(target, working, sigma, {true, true, true, true}, [] { return false; });
        return;
    }
    if (!blur.wait(QDeadlineTimer(Patience))) {
        blur.abort();
        blur.wait();
    }
}
