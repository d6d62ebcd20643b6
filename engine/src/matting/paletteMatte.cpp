#include "matting/paletteMatte.h"

#include "classification/blending/MixingLine.h"
#include "classification/blending/RegionSampler.h"
#include "classification/blending/marks.h"
#include "matting/bestFit.h"
#include "matting/quadTree.h"
#include "matting/refinement.h"
#include "utility/PxDebug.h"
#include "utility/Threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvik::matting {

using namespace classification;

namespace {

// Where the first stages end in the progress of the whole, and where it ends. What lies between them, the
// palette trees, the fit, the refinement and the output, is shared by the work of each, which the plan of the
// fit counts: at 100 megapixels the trees may take half of the time, or a tenth, and the fit the rest.
constexpr float setUpEnd = 0.01f;
constexpr float fitPlanEnd = 0.04f;
constexpr float finished = 0.98f;

/// Rough costs of the stages after the plan, in nanoseconds a pixel on eight threads or more. Where every
/// thread shares one allocation arena, as the application's do under a cap of the address space, the trees
/// take several times as long, and the fit twice; these lie between.
namespace cost {
constexpr double tree = 60;  ///< Each pixel of the class of a tree, inside the region.
constexpr double fit = 400;  ///< Each fitted pixel,
constexpr double fitRow = 1; ///< and each pixel of the region, whose maps the fit fills.
constexpr double refine = 3; ///< Each pixel of the region,
constexpr double output = 2; ///< and the same for its output.
} // namespace cost

/// How far apart clusters must be: 220 for a setting of 0, falling to 5 for 1.
double splitDistance(float setting, float exponent)
{
    return float(5 + 215 * double(std::pow(1 - setting, exponent)));
}

/// The share of a rectangle's rows that lie above `row`.
float shareAbove(int row, const Rect& area)
{
    return float(row - area.lbound(0)) / float(heightOf(area));
}

/// The stages of matting one region, which must cover some output pixels.
template <int N>
class Matting {
public:
    using Channel = typename PixelFormat<N>::Channel;
    using Pixel = typename PixelFormat<N>::Pixel;

    /// Finds the pixels to fit, and those that bear on the output.
    Matting(const PixelArray<N>& colours, const RegionSampler& region, Progress progress)
        : colours_(colours), region_(region), area_(region.bigBounds()),
          needed_(refinementInputs(findMixedPixels(progress.subRange(0, 0.3f)), region,
                                   progress.subRange(0.3f, 0.8f)))
    {
        markFits(progress.subRange(0.8f, 1));
    }

    /// The pixels that will be fitted: the palettes need to be kept only over them.
    LookupSites fitSites() const { return {&needed_, fitted}; }

    /// How many pixels will be fitted.
    std::int64_t fittedCount() const { return fittedBefore_.back(); }

    /// Fills both maps: with the best pair where that will matter, with the source colour elsewhere.
    /// False when a pending pixel has no palette to choose from.
    bool fit(const QuadTree& fgTree, const QuadTree& bgTree, Progress progress)
    {
        constexpr int pixelsPerThread = 1 << 14;
        // A row counts for its fitted pixels, and for a little more, the filling of its maps: through the
        // hair of a patch the rows differ a hundredfold.
        const double rowWeight = double(widthOf(area_)) * cost::fitRow / cost::fit;
        const double total = double(fittedCount()) + rowWeight * heightOf(area_);
        const auto report = [&](int row) {
            if (row % 2 == 0) {
                const int index = row - area_.lbound(0);
                progress.report(
                    float((double(fittedBefore_[std::size_t(index)]) + rowWeight * index) / total));
            }
        };

        const bool lacksColours = hasNoColours(fgTree) || hasNoColours(bgTree);
        if (const std::optional<Index> pixel = lacksColours ? firstPendingPixel() : std::nullopt) {
            for (int row = area_.lbound(0); row < (*pixel)[0]; ++row)
                report(row);
            PxDebug() << "Found an empty palette at location " << *pixel;
            return false;
        }
        fgMap_.reference(createArray<Vec<Channel, 3>, 2>(area_));
        bgMap_.reference(createArray<Vec<Channel, 3>, 2>(area_));
        // One row a worker between two rounds of reports, where forEachRowInStrips() gives each two: a row of
        // a wide picture through the hair can take some hundredths of a second, and a request to cancel waits
        // for the round.
        const int workers = threads::workersFor(std::size_t(areaOf(area_)));
        const int stripHeight = std::max(pixelsPerThread / widthOf(area_), 1) * workers;
        for (int top = area_.lbound(0); top <= area_.ubound(0); top += stripHeight) {
            const int height = std::min(stripHeight, area_.ubound(0) - top + 1);
            threads::parallelFor(
                height, [&](int offset) { fitRow(top + offset, fgTree, bgTree); }, {}, workers);
            for (int row = top; row < top + height; ++row)
                report(row);
        }
        return true;
    }

    void refine(Progress progress) { refineMaps(fgMap_, bgMap_, region_, needed_, progress); }

    void write(PixelArray<N>& out, Progress progress) const
    {
        constexpr int rowsPerReport = 16;
        const auto render = [&](int row) {
            region_.renderRow<N>(row, out, colours_, opaque,
                                 [this](const MixedPixel& pixel) { return unmix(pixel); });
        };
        forEachRowInStrips(area_, lightWorkPerThread, render, [&](int row) {
            if (row % rowsPerReport == 0)
                progress.report(shareAbove(row, area_));
        });
    }

private:
    static constexpr float opaque = PixelFormat<N>::maximum;
    /// Beside the mark of a needed pixel, that of one that is also pending, and so fitted.
    static constexpr std::uint8_t fitted = 2;

    void markFits(Progress progress)
    {
        std::vector<std::int64_t> inRow(std::size_t(heightOf(area_)), 0);
        forEachRowInStrips(
            area_, lightWorkPerThread,
            [&](int row) {
                std::uint8_t* needed = rowPointer(needed_, row);
                std::int64_t count = 0;
                for (int x = area_.lbound(1); x <= area_.ubound(1); ++x) {
                    if (needed[x] && isPending(region_.statusUnder(row, x))) {
                        needed[x] |= fitted;
                        ++count;
                    }
                }
                inRow[std::size_t(row - area_.lbound(0))] = count;
            },
            [&](int row) { reportRows(progress, row); });
        fittedBefore_.assign(inRow.size() + 1, 0);
        for (std::size_t row = 0; row < inRow.size(); ++row)
            fittedBefore_[row + 1] = fittedBefore_[row] + inRow[row];
    }

    ByteArray findMixedPixels(Progress progress) const
    {
        ByteArray mixed = createFilledArray<std::uint8_t>(area_, 0);
        const auto ignore = [](int) {};
        forEachRowInStrips(
            area_, lightWorkPerThread,
            [&](int row) {
                std::uint8_t* line = rowPointer(mixed, row);
                region_.classifyRow(row, colours_, opaque, ignore, ignore,
                                    [line](const MixedPixel& pixel) { line[pixel.column] = 1; });
            },
            [&](int row) { reportRows(progress, row); });
        return mixed;
    }

    /// Reports every so many rows of the working rectangle.
    void reportRows(Progress& progress, int row) const
    {
        constexpr int rowsPerReport = 16;
        if ((row - area_.lbound(0)) % rowsPerReport == 0)
            progress.report(shareAbove(row, area_));
    }

    std::optional<Index> firstPendingPixel() const
    {
        for (int row = area_.lbound(0); row <= area_.ubound(0); ++row) {
            for (int column = area_.lbound(1); column <= area_.ubound(1); ++column) {
                if (isPending(region_.statusUnder(row, column)))
                    return Index(row, column);
            }
        }
        return std::nullopt;
    }

    void fitRow(int row, const QuadTree& fgTree, const QuadTree& bgTree)
    {
        // Not rescaled for 16-bit colours: in effect only an exact fit ends the climb early.
        constexpr float goodEnough = -0.01f;
        const auto narrow = [](const PaletteColour& c) {
            return Vec<Channel, 3>{Channel(c[0]), Channel(c[1]), Channel(c[2])};
        };

        const Pixel* source = rowPointer(colours_, row);
        const std::uint8_t* needed = rowPointer(needed_, row);
        Vec<Channel, 3>* fg = rowPointer(fgMap_, row);
        Vec<Channel, 3>* bg = rowPointer(bgMap_, row);
        std::vector<RowPixel> pixels;
        for (int x = area_.lbound(1); x <= area_.ubound(1); ++x) {
            const PaletteColour colour{source[x][0], source[x][1], source[x][2]};
            if (needed[x] & fitted)
                pixels.push_back({x, colour});
            fg[x] = bg[x] = narrow(colour);
        }
        std::vector<OverallFit> fits(pixels.size());
        bestFitsAlongRow(row, pixels, fgTree, bgTree, goodEnough, PixelFormat<N>::maximum, fits);
        for (std::size_t pixel = 0; pixel < pixels.size(); ++pixel) {
            fg[pixels[pixel].column] = narrow(fits[pixel].fg);
            bg[pixels[pixel].column] = narrow(fits[pixel].bg);
        }
    }

    Pixel unmix(const MixedPixel& pixel) const
    {
        // Estimates closer than this say nothing, and the pixel stays opaque; at twice this they are trusted.
        constexpr float minSeparation = 11.312f;

        const auto colourIn = [&](const auto& image) {
            return toRgb(rowPointer(image, pixel.row)[pixel.column]);
        };
        const Rgb own = colourIn(colours_);
        const MixingLine line(pixel, own, colourIn(fgMap_), colourIn(bgMap_));
        const float confidence = clampFraction((line.length() - minSeparation) * (1 / minSeparation));
        const float background =
            confidence == 0 ? 0 : confidence * clampFraction(line.project(own) / line.squaredLength());
        return line.unmix<N>(background, 1 - 0.5f * (background + quinticStep(background)));
    }

    const PixelArray<N>& colours_;
    const RegionSampler& region_;
    Rect area_;
    ColourMap<Channel> fgMap_;
    ColourMap<Channel> bgMap_;
    /// Non-zero where a fit bears on a pixel that will be written.
    ByteArray needed_;
    /// For each row of the region, and one past the last, the pixels fitted in the rows above it.
    std::vector<std::int64_t> fittedBefore_;
};

/// How many pixels of the image that `bounds` of the status map covers at `scale` are of `wanted`.
double outputPixelsOf(const ByteArray& status, const Rect& bounds, const OutputScale& scale,
                      PxPixelStatus wanted)
{
    std::atomic<std::int64_t> count = 0;
    threads::parallelBands(bounds, [&](const Rect& band) {
        std::int64_t inBand = 0;
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const std::uint8_t* statuses = rowPointer(status, row) + band.lbound(1);
            inBand += std::count_if(statuses, statuses + widthOf(band), [wanted](std::uint8_t s) {
                return (s & PxStRegionMark) && (s & wanted);
            });
        }
        count += inBand;
    });
    return double(count) * double(scale[0]) * double(scale[1]);
}

/// Where the trees, the fit, the refinement and the output end, between the plan and the end.
struct StageEnds {
    float fgTree, bgTree, fit, refinement, output;

    StageEnds(double keep, double drop, double fitted, double pixels)
    {
        const double weights[] = {cost::tree * keep, cost::tree * drop,
                                  cost::fit * fitted + cost::fitRow * pixels, cost::refine * pixels,
                                  cost::output * pixels};
        double total = 0;
        for (const double weight : weights)
            total += weight;
        float* const ends[] = {&fgTree, &bgTree, &fit, &refinement, &output};
        double sum = 0;
        for (std::size_t stage = 0; stage < std::size(weights); ++stage) {
            sum += weights[stage];
            *ends[stage] = fitPlanEnd + (finished - fitPlanEnd) * float(sum / total);
        }
        output = finished;
    }
};

Rect outputArea(const ByteArray& mask, const Rect& bounds, const OutputScale& scale, const Rect& output)
{
    PxDebug() << "FB: " << domainOf(mask);
    PxDebug() << "B: " << bounds;
    PxDebug() << "S: " << bounds;
    const Rect scaled = scaledToOutput(bounds, scale);
    PxDebug() << "choices: Bounds, bigBounds " << bounds << scaled;
    const Rect bigBounds = intersection(scaled, output);
    PxDebug() << ". Final bigbounds " << bigBounds << "\n";
    return bigBounds;
}

} // namespace

template <int N>
int paletteMatte(PixelArray<N> out, const PixelArray<N>& colours, const ByteArray& mask, const Rect& bounds,
                 const OutputScale& scale, const BlendParams& params, Progress progress)
{
    const Rect bigBounds = outputArea(mask, bounds, scale, domainOf(out));
    progress.report(setUpEnd);
    if (!anyStatus(mask, bounds, isPending))
        return PxOk;
    if (empty(bigBounds)) {
        progress.report(finished);
        return PxOk;
    }

    const RegionSampler region(mask, bounds, bigBounds, scale);
    PxDebug() << "wr: " << region.row(bigBounds.lbound(0)).lower;
    Matting<N> matting(colours, region, progress.subRange(setUpEnd, fitPlanEnd));
    const LookupSites sites = matting.fitSites();

    const auto treeOf = [&](PxPixelStatus wanted, double distance, float from, float to) {
        return buildPalettes(colours, {&mask, 1 / scale[0], 1 / scale[1], wanted}, distance,
                             progress.subRange(from, to), sites);
    };
    const StageEnds ends(outputPixelsOf(mask, bounds, scale, PxStForeground),
                         outputPixelsOf(mask, bounds, scale, PxStBackground), double(matting.fittedCount()),
                         double(areaOf(bigBounds)));
    const QuadTree fgTree =
        treeOf(PxStForeground, splitDistance(params.choices1, 5), fitPlanEnd, ends.fgTree);
    const QuadTree bgTree =
        treeOf(PxStBackground, splitDistance(params.choices2, 3), ends.fgTree, ends.bgTree);

    if (!matting.fit(fgTree, bgTree, progress.subRange(ends.bgTree, ends.fit)))
        return PxRefused;
    matting.refine(progress.subRange(ends.fit, ends.refinement));
    matting.write(out, progress.subRange(ends.refinement, ends.output));
    progress.report(finished);
    return PxOk;
}

#define INSTANTIATE(N)                                                                                       \
    template int paletteMatte<N>(PixelArray<N>, const PixelArray<N>&, const ByteArray&, const Rect&,         \
                                 const OutputScale&, const BlendParams&, Progress);
INSTANTIATE(1)
INSTANTIATE(2)
INSTANTIATE(3)

} // namespace tarvik::matting
