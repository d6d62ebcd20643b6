/*
 * Blurs chosen bytes of four-byte pixels with a bell curve, in one pass along the rows and one
 * down the columns. `blurBytes` checks the radius and works on a copy of the source, so an
 * abandoned blur never reaches the target. For each chosen byte, `SeparableBlur` collects the row
 * pass in a plane of doubles and writes the column pass back into the copy.
 */
#include "image/processors/ProcessorGauss.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <span>
#include <vector>

namespace tarvik {
namespace {

constexpr int BytesPerPixel = 4;

/// 2 `radius` + 1 weights that add up to 1.
std::vector<double> bellCurve(double sigma, int radius)
{
    const double variance = sigma * sigma;
    const double height = std::pow(2 * std::numbers::pi * variance, -0.25);
    std::vector<double> weights;
    for (int i = -radius; i <= radius; ++i)
        weights.push_back(height * std::exp(-0.25 / variance * i * i * 0.5));
    // Bringing the sum to 1 lets an even area keep its value; it also cancels `height`.
    const double scale = 1 / std::accumulate(weights.begin(), weights.end(), 0.0);
    for (double& weight : weights)
        weight *= scale;
    return weights;
}

/// For each place on a line, the factor that makes up for the weights that fall off its ends.
std::vector<double> borderGains(const std::vector<double>& weights, int length)
{
    const int radius = int(weights.size() / 2);
    const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
    std::vector<double> gains(length, 1.0);
    // With weights 1/4, 1/2, 1/4 the first place sees only 3/4 of them and gets the gain 4/3. On a
    // short line a place near both ends gets both factors. The radius has to be less than
    // `length`, or the indexes leave the vector.
    for (int depth = 0; depth <= radius; ++depth) {
        const double gain = total / std::accumulate(weights.begin() + (radius - depth), weights.end(), 0.0);
        gains[depth] *= gain;
        gains[length - 1 - depth] *= gain;
    }
    return gains;
}

/// The two passes over one byte of every pixel. Taking the bytes in turn needs a single plane of doubles.
class SeparableBlur {
public:
    SeparableBlur(QSize size, float sigma, int radius, bool keepsBorders)
        : width_(size.width()), height_(size.height()), radius_(radius), weights_(bellCurve(sigma, radius)),
          columnGains_(keepsBorders ? borderGains(weights_, width_) : std::vector(width_, 1.0)),
          rowGains_(keepsBorders ? borderGains(weights_, height_) : std::vector(height_, 1.0)),
          plane_(size_t(width_) * height_), sums_(width_)
    {}

    /// False when it gave up half way.
    bool apply(QImage& image, int byte, const std::function<bool()>& givesUp)
    {
        // The row pass has read this byte of the whole image before the column pass overwrites it.
        // Giving up can leave the image half written, and `givesUp` must stay true once it was, or
        // the last call would report success.
        for (int y = 0; y < height_ && !givesUp(); ++y)
            blurAcross(image.constScanLine(y) + byte, y);
        for (int y = 0; y < height_ && !givesUp(); ++y)
            blurDown(image.scanLine(y) + byte, y);
        return !givesUp();
    }

private:
    std::span<double> planeRow(int y) { return {plane_.data() + size_t(y) * width_, size_t(width_)}; }
    double weightAt(int offset) const { return weights_[radius_ + offset]; }

    void blurAcross(const uchar* bytes, int y)
    {
        const std::span<double> row = planeRow(y);
        for (int x = 0; x < width_; ++x) {
            double sum = 0;
            for (int from = std::max(x - radius_, 0); from <= std::min(x + radius_, width_ - 1); ++from)
                sum += weightAt(x - from) * bytes[from * BytesPerPixel];
            row[x] = sum * columnGains_[x];
        }
    }

    void blurDown(uchar* bytes, int y)
    {
        std::ranges::fill(sums_, 0.0);
        for (int from = std::max(y - radius_, 0); from <= std::min(y + radius_, height_ - 1); ++from) {
            const double weight = weightAt(y - from);
            const std::span<double> row = planeRow(from);
            for (int x = 0; x < width_; ++x)
                sums_[x] += weight * row[x];
        }
        // Rounding can push a sum just past 255, which a `uchar` could not hold.
        for (int x = 0; x < width_; ++x)
            bytes[x * BytesPerPixel] = uchar(std::min(sums_[x] * rowGains_[y], 255.0));
    }

    int width_;
    int height_;
    int radius_;
    // Has to be declared before the gains, which are computed from it during construction.
    std::vector<double> weights_;
    std::vector<double> columnGains_;
    std::vector<double> rowGains_;
    std::vector<double> plane_;
    std::vector<double> sums_;
};

} // namespace

void blurBytes(QImage& target, const QImage& source, float sigma, ByteSelection bytes,
               const std::function<bool()>& isAborted)
{
    const bool wholePixels = std::ranges::all_of(bytes, std::identity());
    if (!wholePixels)
        qDebug() << "Gauss, sd =" << sigma;

    const float radius = std::ceil(3 * sigma);
    // Sigma 1.5 gives a radius of 5, so the shorter side needs at least 6 pixels. The negated test
    // also sends NaN to the plain copy, and comparing as floats keeps a huge radius from
    // overflowing an `int`.
    if (!(radius > 0 && radius < float(std::min(source.width(), source.height())))) {
        target = source;
        return;
    }
    if (isAborted())
        return;

    SeparableBlur blur(source.size(), sigma, int(radius), wholePixels);
    QImage result = source.copy();
    for (int byte = 0; byte < BytesPerPixel; ++byte) {
        // Only a blur of whole pixels can be stopped once under way; the target then stays as it
        // was.
        if (bytes[byte] && !blur.apply(result, byte, [&] { return wholePixels && isAborted(); }))
            return;
    }
    target = result;
    if (!wholePixels)
        qDebug() << "Gauss Finished, sd =" << sigma;
}

} // namespace tarvik
