#include "classification/ImageQuality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace classification {

namespace {

constexpr int minLag = 30;
constexpr int maxLag = 70;
/// Rows are skipped so that about this many squared differences are looked at.
constexpr int sampleSide = 512;
constexpr double minPeakHeight = 3;
/// So many columns at the end of a row have no difference measured.
constexpr int unmeasuredColumns = 3;

/// One value for each lag from `minLag` on.
using Curve = std::array<double, maxLag - minLag + 1>;
using Differences = std::vector<std::vector<float>>;

Differences sampleDifferences(const ColourArray<std::uint8_t>& image)
{
    const int rowStep = std::max(1, image.rows() / sampleSide) * std::max(1, image.columns() / sampleSide);
    Differences rows;
    for (int y = 0; y < image.rows(); y += rowStep) {
        const Colour8* pixels = rowPointer(image, image.lbound(0) + y) + image.lbound(1);
        std::vector<float>& differences = rows.emplace_back(image.columns());
        for (int x = 0; x < image.columns() - unmeasuredColumns; ++x) {
            for (int channel = 0; channel < 3; ++channel)
                differences[x] += static_cast<float>(std::abs(pixels[x][channel] - pixels[x + 1][channel]));
        }
    }
    return rows;
}

/// The mean product, at each lag, of the differences' distances from three times their mean.
Curve correlate(const Differences& rows, int columns)
{
    const auto rowCount = static_cast<double>(rows.size());
    double sum = 0;
    for (const std::vector<float>& row : rows)
        sum = std::accumulate(row.begin(), row.end(), sum);
    const auto reference = static_cast<float>(3 * sum / (rowCount * (columns - unmeasuredColumns)));

    const int starts = columns - maxLag - unmeasuredColumns + 1;
    Curve curve{};
    for (const std::vector<float>& row : rows) {
        for (int x = 0; x < starts; ++x) {
            for (int lag = minLag; lag <= maxLag; ++lag)
                curve[lag - minLag] += std::abs((row[x + lag] - reference) * (row[x] - reference));
        }
    }
    for (double& value : curve)
        value /= rowCount * starts;
    return curve;
}

/// Counts what an opening of width 3 cuts off the curve.
int countPeaks(const Curve& curve)
{
    Curve eroded = curve;
    for (std::size_t i = 1; i + 1 < curve.size(); ++i)
        eroded[i] = std::min({curve[i - 1], curve[i], curve[i + 1]});
    int peaks = 0;
    for (std::size_t i = 1; i + 1 < curve.size(); ++i)
        peaks += curve[i] - std::max({eroded[i - 1], eroded[i], eroded[i + 1]}) > minPeakHeight;
    return peaks;
}

} // namespace

int estimateImageQuality(const ColourArray<std::uint8_t>& image)
{
    if (image.columns() <= maxLag)
        return 2;
    if (image.rows() == 0 || image.columns() < maxLag + unmeasuredColumns)
        return 0;
    return std::min(countPeaks(correlate(sampleDifferences(image), image.columns())) / 2, 2);
}

} // namespace classification
