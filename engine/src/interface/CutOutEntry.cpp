// PxGenerateMask: fitting the status image to the full-size images, and keeping the caller's output
// untouched unless all goes well.

#include "interface/EntryGuard.h"
#include "interface/Records.h"
#include "utility/PxDebug.h"
#include "utility/PxInProgress.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cstdint>
#include <new>

using namespace pellux;

namespace {

constexpr int largestScale = 8;

bool areValid(const PxVectorPath* paths, unsigned count)
{
    return count == 0 || (paths && std::all_of(paths, paths + count, [](const PxVectorPath& path) {
                              return path.numPoints == 0 || (path.numPoints > 0 && path.points);
                          }));
}

bool areValid(const PxRegionBlendParams* regions, unsigned count)
{
    return count == 0 ||
           (regions && std::all_of(regions, regions + count, [](const PxRegionBlendParams& patch) {
                return isValid(&patch.selection);
            }));
}

/// Output pixels per status pixel: 1, 2, 4 or 8.
int chooseScale(const PxImage& output, const PxImage& status)
{
    const float ratio = static_cast<float>(output.height - 1) / static_cast<float>(status.height - 1);
    for (int scale = 1; scale <= largestScale; scale *= 2) {
        if (ratio > 0.9 * scale && ratio < 1.1 * scale)
            return scale;
    }

    // With few rows the rounding up of the status image's size outweighs the ratio.
    PxDebug() << "oubound, iubound: " << output.height - 1 << status.height - 1;
    PxDebug() << "p0scalef: " << ratio;
    for (int scale = 1; scale < largestScale; scale *= 2) {
        if ((output.width + scale - 1) / scale == status.width &&
            (output.height + scale - 1) / scale == status.height)
            return scale;
    }
    return largestScale;
}

/// The output pixels that a rectangle of status pixels covers.
Rect scaledUp(const Rect& area, int scale)
{
    const auto start = [&](std::int64_t index) { return saturate<int>(index * scale); };
    return makeRect(start(area.lbound(0)), start(area.lbound(1)), start(area.ubound(0) + 1) - 1,
                    start(area.ubound(1) + 1) - 1);
}

/// The arguments of one call, checked.
struct Call {
    PxImage output;
    PxImage input;
    const PxRect* bounds;
    PxInSession::MaskRequest request; ///< Its bounds and scale are still to be worked out.
    PxInSession::Listener listener;
};

/// The share of the progress that the copy of the caller's output takes, before the blending.
constexpr float draftShare = 0.05f;
/// Where the copy into the caller's output begins: the last long step, after the last report. The blending
/// has ended then, and kept its fills, so that report can no longer cancel.
constexpr float deliveryStart = 0.95f;
/// A copy of `from` over `d`, made in bands of rows side by side with reports between them: at 100
/// megapixels the first touch of the draft's memory alone took about half a second on one thread.
template <typename T>
Array2<T> draftOf(const Array2<T>& from, const Rect& d, PxInSession::Progress progress)
{
    Array2<T> draft = createArray<T, 2>(d);
    threads::parallelBands(
        d, [&](const Rect& band) { copyRect(draft, from, band); }, progress);
    progress.report(1);
    return draft;
}

/// Copies the draft into the caller's output over `d`, in bands of rows side by side. The cut-out has kept
/// its fills by then, so the copy must not fail: without the memory to hand the bands out, one thread copies
/// it all.
template <typename T>
void deliver(const Array2<T>& output, const Array2<T>& draft, const Rect& d) noexcept
{
    try {
        threads::parallelBands(d, [&](const Rect& band) { copyRect(output, draft, band); });
    } catch (...) {
        copyRect(output, draft, d);
    }
}

/// The caller's output is written only once all has gone well, and no report comes after the first byte of
/// it, so that a cancel never leaves it half written.
template <int N>
PxStatus renderAs(PxInSession& session, const PxInImage& status, const Call& call, const Rect& outputDomain)
{
    using Pixel = typename PixelFormat<N>::Pixel;
    if (!session.hasAnalysis())
        return PxNotAnalysed;
    PxInProgress sink(call.listener.callback, call.listener.userData, "Generate mask", true);
    const PxInSession::Progress progress(&sink);
    const Array2<Pixel> delivered = arrayOver<Pixel>(call.output);
    Array2<Pixel> draft = draftOf(delivered, outputDomain, progress.subRange(0, draftShare));
    const PxStatus result = session.generateMask<N>(draft, arrayOver<Pixel>(call.input), status, call.request,
                                                    progress.subRange(draftShare, deliveryStart));
    if (result == PxOk) {
        sink.endCancelling();
        sink.progress(deliveryStart, {});
        deliver(delivered, draft, outputDomain);
    }
    return result;
}

PxStatus render(PxInSession& session, const PxInImage& status, Call call)
{
    const int scale = chooseScale(call.output, status);
    PxDebug() << "Scale: " << Index(scale, scale);
    call.request.scale = scale;

    Rect area = boundsOf(status);
    Rect outputDomain = boundsOf(call.output);
    if (call.bounds) {
        area = intersection(area, boundsOf(*call.bounds));
        outputDomain = empty(area) ? emptyRect() : intersection(outputDomain, scaledUp(area, scale));
        call.request.bounds = area;
    }
    PxDebug() << "Small, big bounds: " << area << outputDomain;
    if (empty(outputDomain))
        return PxRefused;

    switch (call.input.pixelType) {
    case PxPixelColour8:
        return renderAs<PxPixelColour8>(session, status, call, outputDomain);
    case PxPixelColour16:
        return renderAs<PxPixelColour16>(session, status, call, outputDomain);
    case PxPixelColour15:
        return renderAs<PxPixelColour15>(session, status, call, outputDomain);
    default:
        return PxRefused;
    }
}

} // namespace

PxStatus PxGenerateMask(PxSession* handle, const PxRect* bounds, int outWidth, int outHeight, int outRowBytes,
                        int /*outPixelType*/, void* outPixels, int inWidth, int inHeight, int inRowBytes,
                        int inPixelType, const void* inPixels, PxImage* statusImage,
                        const PxVectorPath* paths, unsigned numPaths, float bandWidth, float blendRatio,
                        const PxRegionBlendParams* regions, unsigned numRegions, PxProgressCallback callback,
                        void* userData)
{
    const PxImage output = imageRecord(outWidth, outHeight, outRowBytes, inPixelType, outPixels);
    const PxImage input = imageRecord(inWidth, inHeight, inRowBytes, inPixelType, inPixels);

    return withStatusImage(handle, statusImage, [&](PxInSession& session, const PxInImage& status) {
        if (!isValid(output) || !isValid(input) || boundsOf(output) != boundsOf(input) ||
            !areValid(paths, numPaths) || !areValid(regions, numRegions))
            return PxRefused;

        const PxInSession::MaskRequest request{.paths = {paths, numPaths},
                                               .bandWidth = bandWidth,
                                               .blendRatio = blendRatio,
                                               .regions = {regions, numRegions}};
        try {
            return render(session, status, {output, input, bounds, request, {callback, userData}});
        } catch (const PxExCancel&) {
            return PxCancelled;
        } catch (const std::bad_alloc&) {
            return PxOutOfMemory;
        }
    });
}
