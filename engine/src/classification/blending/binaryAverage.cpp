#include "classification/blending/binaryAverage.h"

#include "classification/blending/MixingLine.h"
#include "classification/blending/RegionSampler.h"
#include "classification/blending/marks.h"
#include "classification/blending/membrane.h"
#include "classification/blending/octaves.h"
#include "classification/blending/sideBySide.h"
#include "utility/PxDebug.h"
#include "utility/Threads.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace classification {

namespace {

/// Pixels of a membrane's sweeps between two looks at the progress: a few tens of milliseconds, also at
/// 100 megapixels on a busy machine.
constexpr long long membraneWorkPerStep = 1 << 18;

/// Rough times of an image-wide pass, in nanoseconds a pixel at 100 megapixels.
namespace cost {
constexpr double pyramid = 7; ///< Each working pixel, for each of the two pyramids, which reads it.
constexpr double mixed = 42;  ///< Each output pixel that may be blended.
} // namespace cost

/// From 8-bit channels to those of format N.
template <int N>
constexpr float widening = float(PixelFormat<N>::maximum) / 255;

struct References {
    Rgb foreground;
    Rgb background;
};

/// Reference colours interpolated from two membranes.
template <int N>
class MembraneReferences {
public:
    MembraneReferences(const BlendScene<N>& scene, float amount, Progress progress)
    {
        const ByteArray status = subArray(scene.status, scene.band);
        MembraneColours keep(status, scene.workingImage, PxStForeground, amount);
        MembraneColours drop(status, scene.workingImage, PxStBackground, amount);
        stepSideBySide(
            2, [&](int half) { return (half == 0 ? keep : drop).step(membraneWorkPerStep); }, progress,
            threads::workersFor(status.size()));
        keep_.reference(keep.field());
        delete_.reference(drop.field());
    }

    /// Gives the references of one row's pixels.
    auto rowReader() const
    {
        return [this](const Neighbourhood& around, const Rgb&) {
            return References{interpolate(keep_, around), interpolate(delete_, around)};
        };
    }

private:
    static Rgb interpolate(const morphology::ColourField& field, const Neighbourhood& around)
    {
        Rgb colour;
        for (int k = 0; k < 3; ++k)
            colour[k] =
                around.bilinear([&](int r, int c) { return rowPointer(field, r)[c][k]; }) * widening<N>;
        return colour;
    }

    morphology::ColourField keep_;
    morphology::ColourField delete_;
};

/// Reference colours sampled from two pyramids.
class OctaveReferences {
public:
    template <int N>
    OctaveReferences(const BlendScene<N>& scene, Progress keepProgress, Progress deleteProgress)
        : keep_(pyramidOf(scene, PxStForeground, keepProgress)),
          delete_(pyramidOf(scene, PxStBackground, deleteProgress))
    {}

    /// Gives the references of one row's pixels, searching once for those that share a working pixel.
    auto rowReader() const
    {
        return [this, column = std::optional<int>(), keep = ColourSum(),
                drop = ColourSum()](const Neighbourhood& around, const Rgb& own) mutable {
            if (column != around.column.nearest) {
                column = around.column.nearest;
                const blitz::TinyVector<float, 2> position(float(around.row.nearest), float(*column));
                keep = search(position, keep_);
                drop = search(position, delete_);
            }
            return References{meanOr(keep, own), meanOr(drop, own)};
        };
    }

private:
    /// At full resolution the picture itself has the better colours; otherwise only the working image lines
    /// up with the status map.
    template <int N>
    static ColourOctavePyramid pyramidOf(const BlendScene<N>& scene, std::uint8_t wanted, Progress progress)
    {
        if (domainOf(scene.input) == domainOf(scene.workingImage))
            return getOctaves(scene.status, scene.band, wanted, scene.input, 1, progress);
        return getOctaves(scene.status, scene.band, wanted, scene.workingImage, widening<N>, progress);
    }

    static Rgb meanOr(const ColourSum& sum, const Rgb& fallback)
    {
        const float weight = sum[sumCount];
        return weight > 0 ? Rgb{sum[0] / weight, sum[1] / weight, sum[2] / weight} : fallback;
    }

    ColourOctavePyramid keep_;
    ColourOctavePyramid delete_;
};

/// Channel by channel, the median of a pixel and its four axial neighbours, which are clamped into `area`.
template <typename T>
Rgb crossMedian(const ColourArray<T>& image, int row, int column, const Rect& area)
{
    const Colour<T>* line = rowPointer(image, row);
    const Colour<T>& left = line[std::max(column - 1, area.lbound(1))];
    const Colour<T>& right = line[std::min(column + 1, area.ubound(1))];
    const Colour<T>& up = rowPointer(image, std::max(row - 1, area.lbound(0)))[column];
    const Colour<T>& down = rowPointer(image, std::min(row + 1, area.ubound(0)))[column];
    Rgb median;
    for (int k = 0; k < 3; ++k) {
        // Neither the least nor the greatest of the four neighbours can be the median of the five.
        const int low = greater(lesser(left[k], right[k]), lesser(up[k], down[k]));
        const int high = lesser(greater(left[k], right[k]), greater(up[k], down[k]));
        median[k] = float(medianOf(low, high, line[column][k]));
    }
    return median;
}

/// How far the colours decide the background share, 0..1. Over the first third of the `ratio` (0..255) the
/// references must be ever further apart to count; over the rest they fade out altogether.
float separationWeight(float separation, float ratio)
{
    constexpr float perByte = 0.003921569f, thirdsPerByte = 0.011764707f, third = 0.33333334f;
    constexpr float fallRate = 1.5000001f; // Just above 1.5, so that a full ratio gives exactly 1.

    const float saturation = std::min(ratio * thirdsPerByte, 1.0f);
    const float fall = std::max((ratio * perByte - third) * fallRate, 0.0f);
    const float needed = (12 * saturation + 4) * 2.828f;
    return (1 - fall) * clampFraction((separation - needed) / needed);
}

/// 0 on Keep, 1 on Delete, and between them by the distances to both.
float distanceRamp(const RegionSampler& region, const ClassDistanceMap& distances,
                   const Neighbourhood& around)
{
    return around.bilinear([&](int row, int column) {
        const std::uint8_t status = region.statusAt(row, column);
        if (status & (PxStForeground | PxStBackground))
            return (status & PxStForeground) ? 0.0f : 1.0f;
        const ClassDistanceMap::Distances& distance = distances(row, column);
        return distance[0] / (distance[0] + distance[1]);
    });
}

template <int N>
typename PixelFormat<N>::Pixel blendPixel(const BlendScene<N>& scene, const RegionSampler& region,
                                          const MixedPixel& pixel, const Rgb& own,
                                          const References& references)
{
    const MixingLine line(pixel, own, references.foreground, references.background);
    const float ratio = pixel.around.bilinear([&](int r, int c) { return rowPointer(scene.ratio, r)[c]; });
    const float weight = separationWeight(line.length(), ratio);

    float background = 0;
    if (weight != 1)
        background = (1 - weight) * quinticStep(distanceRamp(region, scene.distances, pixel.around));
    if (weight != 0) {
        // The median sets the level and the pixel's own colour modulates it, which keeps noise out of the
        // alpha.
        const float inverse = 1 / line.squaredLength();
        const float smooth =
            line.project(crossMedian(scene.input, pixel.row, pixel.column, region.bigBounds())) * inverse;
        const float sharp = line.project(own) * inverse;
        background += weight * clampFraction(smooth * (1 - smooth + sharp));
    }
    return line.unmix<N>(background, 1 - background);
}

template <int N, typename ReferenceSource>
void renderRegion(BlendScene<N>& scene, const RegionSampler& region, const ReferenceSource& source,
                  Progress progress)
{
    constexpr int rowsPerReport = 16;
    const float minAlpha = scene.minSourceOpacity * PixelFormat<N>::maximum;

    const auto render = [&](int row) {
        auto referencesAt = source.rowReader();
        const auto* colours = rowPointer(scene.input, row);
        region.renderRow<N>(row, scene.output, scene.input, minAlpha, [&](const MixedPixel& pixel) {
            const Rgb own = toRgb(colours[pixel.column]);
            return blendPixel(scene, region, pixel, own, referencesAt(pixel.around, own));
        });
    };
    const auto report = [&](int row) {
        if (row % rowsPerReport == 0)
            progress.report(float(row - scene.output.lbound(0) + 1) / float(scene.output.extent(0)));
    };
    forEachRowInStrips(region.bigBounds(), lightWorkPerThread, render, report);
}

/// Working pixels of `bounds` that are still to blend and that neither Keep nor Delete holds.
std::int64_t mixedIn(const ByteArray& status, const Rect& bounds)
{
    std::atomic<std::int64_t> count = 0;
    threads::parallelBands(bounds, [&](const Rect& band) {
        std::int64_t inBand = 0;
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const std::uint8_t* statuses = rowPointer(status, row) + band.lbound(1);
            inBand += std::count_if(statuses, statuses + widthOf(band), [](std::uint8_t s) {
                return isPending(s) && (s & (PxStForeground | PxStBackground)) == 0;
            });
        }
        count += inBand;
    });
    return count;
}

void markDone(ByteArray& status, const Rect& bounds)
{
    threads::parallelBands(bounds, [&](const Rect& band) {
        rewriteStatuses(status, band,
                        [](std::uint8_t s) { return (s & PxStRegionMark) ? s | PxStDoneMark : s; });
    });
}

} // namespace

double octavePassCost(std::int64_t pixels, double mixedOutputPixels)
{
    return 2 * cost::pyramid * double(pixels) + cost::mixed * mixedOutputPixels;
}

template <int N>
int blendBinaryAverage(BlendScene<N>& scene, const Rect& bounds, BlendMethod method,
                       const BlendParams& params, Progress progress)
{
    PxDebug() << "band, format" << sizeof(typename PixelFormat<N>::Channel) << N;
    const Rect scaled = scaledToOutput(bounds, scene.scale);
    PxDebug() << "blendBinaryAverage: Bounds, bigBounds " << bounds << scaled;
    const RegionSampler region(scene.status, bounds, intersection(scaled, domainOf(scene.output)),
                               scene.scale);
    PxDebug() << ". Final bigbounds " << region.bigBounds() << "\n";

    if (method == BlendMembrane) {
        const MembraneReferences<N> references(scene, params.membrane1,
                                               progress.subRange(progress.current, membranesShare));
        renderRegion(scene, region, references, progress.subRange(membranesShare, 1));
    } else {
        const double outputPerWorking = double(scene.scale[0]) * double(scene.scale[1]);
        const double pyramids = 2 * cost::pyramid * double(areaOf(scene.band));
        const float keepPyramidEnd =
            float(pyramids / 2 /
                  octavePassCost(areaOf(scene.band), outputPerWorking * mixedIn(scene.status, bounds)));
        const float deletePyramidEnd = 2 * keepPyramidEnd;
        const OctaveReferences references(scene, progress.subRange(progress.current, keepPyramidEnd),
                                          progress.subRange(keepPyramidEnd, deletePyramidEnd));
        renderRegion(scene, region, references, progress.subRange(deletePyramidEnd, 1));
    }
    markDone(scene.status, bounds);
    return PxOk;
}

template int blendBinaryAverage(BlendScene<1>&, const Rect&, BlendMethod, const BlendParams&, Progress);
template int blendBinaryAverage(BlendScene<2>&, const Rect&, BlendMethod, const BlendParams&, Progress);
template int blendBinaryAverage(BlendScene<3>&, const Rect&, BlendMethod, const BlendParams&, Progress);

} // namespace classification
