#include "classification/Blending.h"

#include "classification/KaClassification.h"
#include "classification/blending/RegionSampler.h"
#include "classification/blending/binaryAverage.h"
#include "classification/blending/blendBand.h"
#include "classification/blending/distances.h"
#include "classification/blending/forcedEdges.h"
#include "classification/blending/marks.h"
#include "classification/blending/membrane.h"
#include "matting/paletteMatte.h"
#include "morphology/domains.h"
#include "utility/PxDebug.h"
#include "utility/Threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iostream>
#include <span>
#include <vector>

namespace classification {

namespace {

// Where the band ends in the progress of the whole, at the most: the stages after it share the rest by their
// work, and also whatever of the band's part a fill of the unassigned pixels has not taken.
constexpr float bandEnd = 0.1f;

/// Rough costs of the stages after the band, in nanoseconds a pixel on eight threads at 100 megapixels,
/// beside those that the distances, the membranes' fit and the image-wide pass give of themselves. The ratio
/// map goes by working pixels; a hair patch and the forced edges go by output pixels.
namespace cost {
constexpr double ratio = 2;       ///< Each working pixel of the ratio map.
constexpr double matte = 50;      ///< Each output pixel of a hair patch: its palettes, refinement and output,
constexpr double matteFit = 85;   ///< and each that neither Keep nor Delete holds, which is fitted.
constexpr double forcedEdges = 5; ///< Each output pixel, when there are forced edges.
} // namespace cost

/// Colours are gathered this fraction of the image beyond the rectangle that is rendered.
constexpr int nearDivisor = 16;

bool hasMask(const BlendParams& patch)
{
    return patch.mask.size() != 0;
}

/// The part of the patch's rectangle that lies inside `clip` and that its mask covers.
Rect areaWithin(const BlendParams& patch, const Rect& clip)
{
    const Rect area = intersection(patch.bounds, clip);
    return hasMask(patch) ? intersection(area, domainOf(patch.mask)) : area;
}

/// Replaces each element of `target` inside `area` by `rewrite(element, whether it is in the patch)`.
template <typename Rewrite>
void rewriteUnderPatch(ByteArray& target, const BlendParams& patch, const Rect& area, Rewrite rewrite)
{
    if (!hasMask(patch)) {
        rewriteStatuses(target, area, [&](std::uint8_t element) { return rewrite(element, true); });
        return;
    }
    for (int row = area.lbound(0); row <= area.ubound(0) && !empty(area); ++row) {
        std::uint8_t* elements = rowPointer(target, row);
        const std::uint8_t* inside = rowPointer(patch.mask, row);
        for (int column = area.lbound(1); column <= area.ubound(1); ++column)
            elements[column] = rewrite(elements[column], inside[column] != 0);
    }
}

/// Looks after the status map for one mask generation. However that ends, the marks are cleared, and fills
/// that were not meant to stay are taken back.
class BorrowedStatus {
public:
    /// Only a fill made for the whole image belongs in the user's history.
    BorrowedStatus(KaClassification& classification, ByteArray& status, const Rect& d)
        : classification_(classification), status_(status), marked_{d, emptyRect()},
          history_(d == classification.imageDomain() ? classification.undoHistory : localHistory_),
          entry_(history_.checkpoint())
    {}

    BorrowedStatus(const BorrowedStatus&) = delete;
    BorrowedStatus& operator=(const BorrowedStatus&) = delete;

    ~BorrowedStatus()
    {
        if (!succeeded_)
            takeFillsBack();
        clearMarks();
    }

    KaUndoHistory& history() { return history_; }

    /// A previewed patch may reach beyond the rectangle.
    void alsoMarking(const Rect& area) { marked_[1] = area; }

    void takeLocalFillsBack()
    {
        if (&history_ != &localHistory_)
            return;
        std::cout << "nUndo " << localHistory_.undoCount() << std::endl;
        takeFillsBack();
    }

    /// Lets the fills that are left stay.
    void succeed() { succeeded_ = true; }

private:
    static constexpr unsigned maxLocalGroups = 100;

    /// Over a whole picture of 100 megapixels one thread takes tens of milliseconds, which a cancel waits
    /// for.
    void clearMarks() noexcept
    {
        const auto clear = [this](const Rect& band) {
            rewriteStatuses(status_, band, [](std::uint8_t s) { return s & ~PxStMarks; });
        };
        for (const Rect& area : marked_) {
            if (empty(area))
                continue;
            try {
                threads::parallelBands(area, clear);
            } catch (...) {
                // Without a thread to spare, or the memory to hand the bands out, one thread does it all.
                clear(area);
            }
        }
    }

    void takeFillsBack() noexcept
    {
        // Without a fill, the user's last selection must survive.
        if (history_.checkpoint().groupsStarted != entry_.groupsStarted)
            history_.rollBackTo(entry_, classification_);
    }

    KaClassification& classification_;
    ByteArray& status_;
    Rect marked_[2];
    KaUndoHistory localHistory_{maxLocalGroups};
    KaUndoHistory& history_;
    KaUndoHistory::Checkpoint entry_;
    bool succeeded_ = false;
};

/// What the passes of one mask generation are to blend.
struct PassPlan {
    Rect d;                               ///< What the ratio and distance maps and the image-wide pass cover.
    Rect clip;                            ///< What patches are clipped to.
    std::span<const BlendParams> patches; ///< In the caller's order.
    bool hasImageWidePass = true;
};

/// Narrows the plan to the previewed patch, and excludes what lies outside its mask.
void narrowToPreview(PassPlan& plan, const BlendParams& patch, const Rect& whole, ByteArray& status)
{
    PxDebug() << "ToDo: HACK. d should always be identical to bp [i]. mask, but sometimes it isn't. "
                 "For now, we assign it.";
    PxDebug() << "Original d, bp's bounds, bp's mask" << plan.d << patch.bounds << domainOf(patch.mask);
    plan.d = areaWithin(patch, whole);
    plan.patches = {&patch, 1};
    plan.hasImageWidePass = !patch.isMembrane && !patch.isChoices;
    if (hasMask(patch)) {
        rewriteUnderPatch(status, patch, plan.d, [](std::uint8_t s, bool inside) {
            return inside ? s & ~PxStDoneMark : s | PxStDoneMark;
        });
    }
}

/// How many pixels of an area Keep holds, and how many Delete.
struct ClassCounts {
    std::int64_t keep = 0;
    std::int64_t drop = 0;
    std::int64_t pixels = 0;

    std::int64_t unassigned() const { return pixels - keep - drop; }
};

ClassCounts classesIn(const ByteArray& status, const Rect& area)
{
    std::atomic<std::int64_t> keep = 0, drop = 0;
    threads::parallelBands(area, [&](const Rect& band) {
        std::int64_t keepInBand = 0, dropInBand = 0;
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const std::uint8_t* statuses = rowPointer(status, row) + band.lbound(1);
            keepInBand += std::count_if(statuses, statuses + widthOf(band),
                                        [](std::uint8_t s) { return (s & PxStForeground) != 0; });
            dropInBand += std::count_if(statuses, statuses + widthOf(band),
                                        [](std::uint8_t s) { return (s & PxStBackground) != 0; });
        }
        keep += keepInBand;
        drop += dropInBand;
    });
    return {.keep = keep, .drop = drop, .pixels = areaOf(area)};
}

/// The fit of the two membranes covers the band, and their sweeps relax the pixels of the patch that are not
/// of their own class; they go side by side, so the slower one sets the time.
double membraneCost(const ByteArray& status, const Rect& band, const Rect& area, float amount)
{
    const ClassCounts counts = classesIn(status, intersection(area, band));
    const std::int64_t open = counts.pixels - std::min(counts.keep, counts.drop);
    return membraneFitCost(areaOf(band), open, amount) / membranesShare;
}

/// Where each stage after the band ends in the progress of the whole, in the order they run: each has a
/// share of the rest that follows the pixels it will visit.
struct StageEnds {
    float ratio = 0;
    float distances = 0;
    /// Those of PassRunner::run(), in its order; the image-wide pass last, if planned.
    std::vector<float> passes;

    /// They share the progress from `start` on.
    StageEnds(const PassPlan& plan, const ByteArray& status, const Rect& band, const OutputScale& scale,
              const Rect& output, bool hasForcedEdges, float start)
    {
        const double outputPerWorking = double(scale[0]) * double(scale[1]);
        const double pixels = double(areaOf(plan.d));
        const std::int64_t unassigned = classesIn(status, plan.d).unassigned();
        std::vector<double> weights{cost::ratio * pixels, distancesCost(areaOf(plan.d), unassigned)};
        for (const BlendParams& patch : plan.patches) {
            if (!patch.isChoices)
                continue;
            const Rect area = areaWithin(patch, plan.clip);
            const std::int64_t fitted = area == plan.d ? unassigned : classesIn(status, area).unassigned();
            weights.push_back(outputPerWorking *
                              (cost::matte * double(areaOf(area)) + cost::matteFit * double(fitted)));
        }
        for (const BlendParams& patch : plan.patches) {
            if (patch.isMembrane)
                weights.push_back(membraneCost(status, band, areaWithin(patch, plan.clip), patch.membrane1));
        }
        // Behind an edge or a hair patch that covers it all, the image-wide pass finds nothing to blend.
        const bool covered = std::ranges::any_of(plan.patches, [&](const BlendParams& patch) {
            return (patch.isMembrane || patch.isChoices) && !hasMask(patch) &&
                   areaWithin(patch, plan.clip) == plan.d;
        });
        if (plan.hasImageWidePass)
            weights.push_back(
                octavePassCost(areaOf(band), covered ? 0 : outputPerWorking * double(unassigned)));
        weights.push_back(hasForcedEdges ? cost::forcedEdges * double(areaOf(output)) : 0);

        double total = 0;
        for (const double weight : weights)
            total += weight;
        std::vector<float> ends;
        double sum = 0;
        for (const double weight : weights) {
            sum += weight;
            ends.push_back(total > 0 ? start + (1 - start) * float(sum / total) : 1);
        }
        ends.back() = 1;
        ratio = ends[0];
        distances = ends[1];
        passes.assign(ends.begin() + 2, ends.end() - 1);
    }

    float passesEnd() const { return passes.empty() ? distances : passes.back(); }
};

/// Later patches overwrite earlier ones. The map is filled in bands with a report after each.
ByteArray ratioMap(const PassPlan& plan, float imageRatio, Progress progress)
{
    constexpr int pixelsPerReport = 1 << 23;
    const auto toByte = [](float ratio) { return std::uint8_t(255 * clampFraction(ratio)); };
    ByteArray ratio = createArray<std::uint8_t, 2>(plan.d);
    const int rowsPerReport = std::max(1, pixelsPerReport / std::max(1, widthOf(plan.d)));
    for (int top = plan.d.lbound(0); top <= plan.d.ubound(0); top += rowsPerReport) {
        const int bottom = std::min(plan.d.ubound(0), top + rowsPerReport - 1);
        fill(ratio, makeRect(top, plan.d.lbound(1), bottom, plan.d.ubound(1)), toByte(imageRatio));
        progress.report(float(bottom - plan.d.lbound(0) + 1) / float(heightOf(plan.d)));
    }
    for (const BlendParams& patch : plan.patches) {
        rewriteUnderPatch(
            ratio, patch, areaWithin(patch, plan.d),
            [own = toByte(patch.blendRatio)](std::uint8_t old, bool inside) { return inside ? own : old; });
    }
    return ratio;
}

/// What a pass answers, beside the engine's codes, when it wrote nothing and its pixels are still to blend.
constexpr int leftPending = -1;

/// Runs the passes in the order of BlendMethod. The done marks keep a pixel from being blended twice.
template <int N>
class PassRunner {
public:
    PassRunner(BlendScene<N>& scene, const PassPlan& plan, const StageEnds& ends, Progress progress)
        : scene_(scene), plan_(plan), ends_(ends), progress_(progress), start_(ends.distances)
    {}

    /// False when a pass failed; the others have run all the same.
    bool run()
    {
        for (const BlendParams& patch : plan_.patches) {
            if (patch.isChoices)
                matte(patch, nextEnd());
        }
        for (const BlendParams& patch : plan_.patches) {
            if (patch.isMembrane)
                average(patch, areaWithin(patch, plan_.clip), BlendMembrane, nextEnd());
        }
        // A hair patch that had nothing to matte with left its pixels to the image-wide pass, which a preview
        // of it must then run as well, though no share of the bar was kept for it.
        if (plan_.hasImageWidePass || leftToImageWidePass_)
            average(BlendParams(), plan_.d, BlendOctaves, plan_.hasImageWidePass ? nextEnd() : start_);
        return !failed_;
    }

private:
    float nextEnd() { return ends_.passes.at(nextPass_++); }

    /// Without a Keep or a Delete colour in its region a patch offers no pair anywhere. Its pixels then
    /// stay pending and are blended as though the patch had no method of its own.
    void matte(const BlendParams& patch, float end)
    {
        const Rect area = areaWithin(patch, plan_.clip);
        PxDebug() << patch.bounds;
        PxDebug() << area;
        runPass(patch, area, end, [&](Progress progress) {
            const int result = tarvik::matting::paletteMatte<N>(
                scene_.output, subArray(scene_.input, domainOf(scene_.output)), scene_.status, area,
                scene_.scale, patch, progress);
            if (result != PxRefused)
                return result;
            leftToImageWidePass_ = true;
            return leftPending;
        });
    }

    void average(const BlendParams& patch, const Rect& area, BlendMethod method, float end)
    {
        runPass(patch, area, end,
                [&](Progress progress) { return blendBinaryAverage(scene_, area, method, patch, progress); });
    }

    template <typename Pass>
    void runPass(const BlendParams& patch, const Rect& area, float end, Pass pass)
    {
        if (empty(area))
            return;
        // Over a whole picture of 100 megapixels each of these takes one thread a tenth of a second.
        threads::parallelBands(area, [&](const Rect& band) {
            rewriteUnderPatch(scene_.status, patch, band, [](std::uint8_t s, bool inside) {
                return inside ? s | PxStRegionMark : s & ~PxStRegionMark;
            });
        });
        const int result = pass(progress_.subRange(start_, end));
        failed_ |= result != PxOk && result != leftPending;
        const std::uint8_t finished = result == leftPending ? 0 : PxStDoneMark;
        threads::parallelBands(area, [&](const Rect& band) {
            rewriteStatuses(scene_.status, band, [finished](std::uint8_t s) {
                return (s & PxStRegionMark) ? (s & ~PxStRegionMark) | finished : s;
            });
        });
        start_ = end;
    }

    BlendScene<N>& scene_;
    const PassPlan& plan_;
    const StageEnds& ends_;
    Progress progress_;
    float start_;
    std::size_t nextPass_ = 0;
    bool failed_ = false;
    bool leftToImageWidePass_ = false;
};

/// A point on a working pixel lands on the centre of the output area that the pixel covers.
ForcedEdgeList inOutputCoordinates(ForcedEdgeList edges, const OutputScale& scale)
{
    for (ForcedEdgePath& edge : edges) {
        edge.width *= scale[0];
        for (blitz::TinyVector<float, 2>& point : edge.points)
            point = (point + 0.5f) * scale;
    }
    return edges;
}

/// With nothing to delete the cut-out is the picture; with nothing to keep it is transparent.
template <typename T>
void renderUnblended(ColourArray<T> output, const ColourArray<T>& input, const BlendBand& band)
{
    if (!band.hasBackground) {
        copyRect(output, input, domainOf(output));
        return;
    }
    for (int row = output.lbound(0); row <= output.ubound(0); ++row) {
        Colour<T>* pixels = rowPointer(output, row);
        for (int column = output.lbound(1); column <= output.ubound(1); ++column)
            pixels[column].alpha() = 0;
    }
}

Rect blendingRectangle(const Rect& image, const Rect& whole, const KaBounds<2>* clipBounds)
{
    PxDebug() << "d: " << image;
    const Rect d = clipBounds ? intersection(whole, *clipBounds) : whole;
    PxDebug() << " ... d: " << d << "\n";
    return d;
}

Rect outputRectangle(const Rect& d, const OutputScale& scale, const Rect& output)
{
    const Rect scaled = scaledToOutput(d, scale);
    PxDebug() << "doblending: d2, outputImage" << scaled << output;
    return intersection(scaled, output);
}

} // namespace

template <int N>
int doBlending(KaClassification& classification, PixelArray<N>& output, const PixelArray<N>& input,
               ByteArray& status, const KaBounds<2>* clipBounds, const OutputScale& scale,
               const ForcedEdgeList& forcedEdges, float bandWidthFactor, float blendRatio,
               const std::vector<BlendParams>& params, Progress progress)
{
    const Rect whole = intersection(domainOf(status), classification.imageDomain());
    const Rect d = blendingRectangle(classification.imageDomain(), whole, clipBounds);
    if (empty(d))
        return PxRefused;
    const Rect d2 = outputRectangle(d, scale, domainOf(output));
    if (empty(d2))
        return PxRefused;
    PixelArray<N> outView = subArray(output, d2);

    BorrowedStatus borrowed(classification, status, d);
    const Rect near = intersection(morphology::expand(d, whole / nearDivisor), whole);
    const float bandStart = progress.current;
    const BlendBand band = prepareBlendBand(classification, whole, d, status, near, bandWidthFactor,
                                            borrowed.history(), progress.subRange(bandStart, bandEnd));
    const float stagesStart = bandStart + (bandEnd - bandStart) * band.reached;
    if (!band.hasForeground || !band.hasBackground) {
        renderUnblended(outView, input, band);
        borrowed.takeLocalFillsBack();
        borrowed.succeed();
        return PxOk;
    }

    PassPlan plan{.d = d, .clip = d, .patches = params};
    if (const auto preview = std::ranges::find_if(params, &BlendParams::isPreviewRegion);
        preview != params.end()) {
        narrowToPreview(plan, *preview, whole, status);
        borrowed.alsoMarking(plan.d);
    }

    const StageEnds ends(plan, status, band.bandBounds, scale, d2, !forcedEdges.empty(), stagesStart);
    BlendScene<N> scene{.output = outView,
                        .input = input,
                        .scale = scale,
                        .minSourceOpacity = classification.opaqueFraction,
                        .workingImage = classification.image,
                        .status = status,
                        .band = band.bandBounds,
                        .ratio = ratioMap(plan, blendRatio, progress.subRange(stagesStart, ends.ratio)),
                        .distances = propagateByDistance(subArray(status, plan.d),
                                                         progress.subRange(ends.ratio, ends.distances))};
    const bool blended = PassRunner<N>(scene, plan, ends, progress).run();
    if (!blended)
        copyRect(outView, input, d2);

    // Forced edges take their sides from what the user painted, not from a preview's fill.
    borrowed.takeLocalFillsBack();
    blendEdges<N>(outView, input, status, scale, inOutputCoordinates(forcedEdges, scale),
                  scene.minSourceOpacity, progress.subRange(ends.passesEnd(), 1));
    borrowed.succeed();
    return blended ? PxOk : PxRefused;
}

#define INSTANTIATE(N)                                                                                       \
    template int doBlending<N>(KaClassification&, PixelArray<N>&, const PixelArray<N>&, ByteArray&,          \
                               const KaBounds<2>*, const OutputScale&, const ForcedEdgeList&, float, float,  \
                               const std::vector<BlendParams>&, Progress);
INSTANTIATE(1)
INSTANTIATE(2)
INSTANTIATE(3)

} // namespace classification
