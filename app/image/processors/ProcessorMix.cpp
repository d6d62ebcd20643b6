/*
 * Runs on its own thread to blend two images row by row, weighting each pixel by the mask's alpha,
 * and wakes the waiters once the last row is written.
 */
#include "image/processors/ProcessorMix.h"

#include <QImage>
#include <QWaitCondition>

#include <algorithm>

namespace tarvik {

ProcessorMix::ProcessorMix(QImage* destination, const QImage* first, const QImage* second, const QImage* mask,
                           QWaitCondition* done)
    : destination_(destination), first_(first), second_(second), mask_(mask), done_(done)
{}

void ProcessorMix::run()
{
    qDebug("WARNING: This is not checked for endianity");
    for (int y = 0; y < destination_->height(); ++y)
        mixRow(y);
    if (done_)
        done_->wakeAll();
}

void ProcessorMix::mixRow(int y)
{
    uchar* out = destination_->scanLine(y);
    const uchar* first = first_->constScanLine(y);
    const uchar* second = second_->constScanLine(y);
    const auto* mask = reinterpret_cast<const QRgb*>(mask_->constScanLine(y));
    const int width = destination_->width();
    for (int x = 0; x < width; ++x) {
        // Doubling lets the weight reach 1 at alpha 128, where 256 is capped to 255; alpha 64
        // gives 128 / 255, about one half.
        const float weight = float(std::min(2 * qAlpha(mask[x]), 255)) * (1.0f / 255);
        // All four bytes of the pixel are mixed alike, alpha included.
        for (size_t i = x * sizeof(QRgb); i < (x + 1) * sizeof(QRgb); ++i)
            out[i] = uchar(std::min(int(second[i] * weight) + int(first[i] * (1 - weight)), 255));
    }
}

} // namespace tarvik
