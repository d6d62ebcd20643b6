// The working copy.

#include "image/OvSourceImage.h"

#include <QDebug>

#include <functional>
#include <new>

#include <utility>

namespace {

void sampleNearest(const QImage& full, int divisor, QImage& reduced)
{
    for (int y = 0; y < reduced.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(full.constScanLine(y * divisor));
        auto* to = reinterpret_cast<QRgb*>(reduced.scanLine(y));
        for (int x = 0; x < reduced.width(); ++x)
            to[x] = from[x * divisor];
    }
}

OvSourceImage::SamplingSeam samplingSeam;

/// Null when memory runs out, for the pixels or for the picture's own record.
QImage reduceNow(const QImage& full, int divisor)
try {
    // Rounds up, so a leftover strip at the edge still gets a pixel: a side of 10 with divisor 4
    // gives (10 - 1) / 4 + 1 = 3, read at 0, 4 and 8. The last place read thus stays within the
    // full picture, and a side of 1 stays 1.
    const auto shortened = [=](int side) { return (side - 1) / divisor + 1; };
    QImage reduced(shortened(full.width()), shortened(full.height()), full.format());
    // QImage tells of a failed allocation by being null, not by throwing, so this has to be looked
    // at before a view is taken of its pixels.
    if (reduced.isNull())
        return {};

    const PxImage from = pxImageView(full);
    const PxImage to = pxImageViewWritable(reduced);
    // The engine's medians need whole blocks, which a picture of a few pixels doesn't have.
    if (PxScaleImage(to.width, to.height, to.rowBytes, to.pixelType, to.data, from.width, from.height,
                     from.rowBytes, from.pixelType, from.data, nullptr, nullptr) != PxOk)
        sampleNearest(full, divisor, reduced);
    qDebug() << "Sampled format" << int(reduced.format()) << "alpha" << reduced.hasAlphaChannel() << "bperl"
             << reduced.bytesPerLine() << reduced.rect();
    return reduced;
} catch (const std::bad_alloc&) {
    return {};
}

// The seam, when one is set, has to call what it is given before it returns: the lambda writes to
// a local by reference. If it doesn't call it, the result is null, which callers take for a lack
// of memory.
QImage reduce(const QImage& full, int divisor)
{
    if (!samplingSeam)
        return reduceNow(full, divisor);
    QImage reduced;
    samplingSeam([&] { reduced = reduceNow(full, divisor); });
    return reduced;
}

} // namespace

bool OvSourceImage::prepareSampledImage(int divisor) const
{
    // For a divisor of 1 or less, or an empty picture, nothing is reduced.
    preparedSampledImage_ = divisor > 1 && !image_.isNull() ? reduce(image(), divisor) : image();
    preparedDivisor_ = divisor;
    // Two nulls count as success: an empty picture has an empty copy. Only a null copy of a
    // picture with pixels is a failure. The divisor is kept even then, which is why whoever looks
    // for a prepared copy compares this as well as the divisor.
    return preparedSampledImage_.isNull() == image_.isNull();
}

bool OvSourceImage::hasPreparedSampledImage(int divisor) const
{
    return preparedDivisor_ == divisor && preparedSampledImage_.isNull() == image_.isNull();
}

void OvSourceImage::setSamplingSeam(SamplingSeam seam)
{
    samplingSeam = std::move(seam);
}

void OvSourceImage::updateSampledImage() const
{
    const int divisor = ImageModel::installed().resolution();
    // The exchange resets the divisor whether or not it matches, so a prepared copy is taken at
    // most once, and one made for another resolution is dropped below.
    if (std::exchange(preparedDivisor_, 0) == divisor && preparedSampledImage_.isNull() == image_.isNull())
        sampledImage_ = std::exchange(preparedSampledImage_, {});
    else
        sampledImage_ = divisor > 1 && !image_.isNull() ? reduce(image(), divisor) : image();
    preparedSampledImage_ = QImage();
    // Made from the previous reduced picture; null makes sampledPixmap() build it anew when next
    // asked.
    sampledPixmap_ = QPixmap();
}

const QImage& OvSourceImage::sampledImage() const
{
    syncProxy();
    // Shared, not taken: the session that is to begin takes the prepared copy, and must not have to make
    // another, which might not fit.
    if (sampledImage_.isNull() && preparedDivisor_ == ImageModel::installed().resolution() &&
        preparedSampledImage_.isNull() == image_.isNull())
        sampledImage_ = preparedSampledImage_;
    else if (sampledImage_.isNull())
        updateSampledImage();
    return sampledImage_;
}

const QPixmap& OvSourceImage::sampledPixmap() const
{
    // One shared buffer means that nothing was reduced, so the full picture's pixmap serves and no
    // second one is made.
    if (sampledImage().constBits() == image_.constBits())
        return pixmap();
    if (sampledPixmap_.isNull())
        sampledPixmap_ = QPixmap::fromImage(sampledImage_);
    return sampledPixmap_;
}

PxImage OvSourceImage::sampledView() const
{
    return pxImageView(sampledImage());
}
