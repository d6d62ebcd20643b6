/*
 * Takes one picture through the engine's steps. The constructor scales the image down if asked,
 * then creates the status image and the session, which the later steps read and change. The engine
 * calls made here go through `call`, which times them and turns any answer but PxOk into an
 * exception. Long-running steps hand the engine `report` together with the job itself, which is
 * how a listener gets to cancel them. Strokes are in the session's pixels, while cut-outs are
 * rendered from the image at its full size.
 */
#include "support/Job.h"

#include "support/Scene.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

// The application's defaults.
constexpr float bandWidth = 0.75f;
constexpr float blendRatio = 0.2f;
constexpr float methodSetting = 0.5f;
constexpr float brushStrength = 0;
constexpr std::size_t workingPixelLimit = 4'000'000;
constexpr int largestDivisor = 8;

// For positive sizes. 801 pixels at a divisor of 8 give 808 / 8 = 101. The last of them, 100,
// stands for source pixel 800, which still lies inside the image, and paintMark relies on that.
int divideRoundingUp(int size, int divisor)
{
    return (size + divisor - 1) / divisor;
}

} // namespace

int defaultDivisor(const ColourImage& image)
{
    int divisor = 1;
    // The pixel count is divided by the divisor itself, not by its square. An image of 12 million
    // pixels gets 4: 12 and 6 million exceed the limit, 3 million do not. Beyond a divisor of 8
    // the limit no longer counts.
    while (divisor < largestDivisor && image.pixels.size() / divisor > workingPixelLimit)
        divisor *= 2;
    return divisor;
}

// `entry` wraps the engine's function, so that functions with different parameters and results
// share the timing and the error handling. `name` only serves the error message.
void Job::call(double& seconds, const char* name, const std::function<PxStatus()>& entry) const
{
    if (starting_)
        starting_();
    const auto start = std::chrono::steady_clock::now();
    const PxStatus code = entry();
    lastReturn_ = std::chrono::steady_clock::now();
    // Added before the answer is looked at, so a call that fails or is cancelled still counts.
    seconds += std::chrono::duration<double>(lastReturn_ - start).count();
    // Cancelled is not derived from std::exception, so a handler for that type does not catch it.
    if (code == PxCancelled)
        throw Cancelled();
    if (code != PxOk)
        throw std::runtime_error(std::string(name) + " answered " + std::to_string(code));
}

// A static function, because the engine takes a plain function pointer; the job comes back through
// `job`. The percentage is stored before the listener runs, so that lastPercent() is already up to
// date inside it. Without a listener the step goes on.
int Job::report(unsigned char percent, void* job)
{
    static_cast<Job*>(job)->lastPercent_ = percent;
    const std::function<bool()>& listener = static_cast<Job*>(job)->listener_;
    return listener && listener() ? PxProgressCancel : PxProgressContinue;
}

// `divisor` must be at least 1. The image is kept by reference, and the cut-outs read it again
// later.
Job::Job(const ColourImage& image, int divisor, const PxAnalysisParameters* parameters)
    : image_(image), divisor_(divisor)
{
    if (divisor_ > 1)
        reduceImage();
    // Refers to the image itself at a divisor of 1 and otherwise to `reduced_`, which must
    // therefore be filled by now.
    const ColourImage& working = workingImage();
    // This function and PxBeginSession answer a pointer instead of a status. The lambdas store it,
    // and turn null into PxRefused so that `call` throws.
    call(timings_.analyse, "PxNewStatusImage", [&] {
        status_ = PxNewStatusImage(context_.get(), working.width, working.height, working.rowBytes(),
                                   PxPixelColour8, working.pixels.data());
        return status_ ? PxOk : PxRefused;
    });
    call(timings_.analyse, "PxBeginSession", [&] {
        session_ = PxBeginSession(context_.get(), working.width, working.height, working.rowBytes(),
                                  PxPixelColour8, working.pixels.data(), parameters, nullptr, nullptr);
        return session_ ? PxOk : PxRefused;
    });
}

void Job::reduceImage()
{
    // Allocated outside the timed call, so that only the scaling itself is measured.
    reduced_ =
        ColourImage(divideRoundingUp(image_.width, divisor_), divideRoundingUp(image_.height, divisor_));
    call(timings_.analyse, "PxScaleImage", [&] {
        return PxScaleImage(reduced_.width, reduced_.height, reduced_.rowBytes(), PxPixelColour8,
                            reduced_.pixels.data(), image_.width, image_.height, image_.rowBytes(),
                            PxPixelColour8, image_.pixels.data(), nullptr, nullptr);
    });
}

void Job::analyse()
{
    call(timings_.analyse, "PxAnalyseImage", [&] { return PxAnalyseImage(session_, report, this); });
}

// Drops the redo steps, paints, and then adds the band if Keep and Delete have now both been
// painted. After a Delete stroke, the first Keep stroke brings the band, and so does each Keep or
// Delete stroke from then on. A Blend stroke never does.
void Job::stroke(const PxSelection& selection, PxPixelStatus status, PxSelectMode brush)
{
    call(timings_.select, "PxClearRedo", [&] { return PxClearRedo(session_); });
    call(timings_.select, "PxSelect", [&] {
        return PxSelect(session_, status_, &selection, status, PxStClasses, brush, brushStrength, report,
                        this);
    });
    if ((status == PxStForeground && (painted_ & PxStBackground)) ||
        (status == PxStBackground && (painted_ & PxStForeground))) {
        call(timings_.select, "PxAutoComplex",
             [&] { return PxAutoComplex(session_, status_, bandWidth, report, this); });
    }
    // The statuses are used as bits. This one is added last, so the test above sees only earlier
    // strokes, and a stroke that throws is not recorded.
    painted_ |= status;
}

// The selection points at the mask's own pixels, so the mask has to live until the call returns.
void Job::stroke(const GreyImage& mask, PxPixelStatus status, PxSelectMode brush)
{
    stroke({0, 0, mask.width, mask.height, mask.rowBytes(), PxPixelByte, mask.pixels.data()}, status, brush);
}

// Keep comes after Delete, so the automatic band, if both occur, is made during the Keep stroke.
// Blend comes last and is painted after that band.
void Job::paintMarks(const GreyImage& marks, PxSelectMode brush)
{
    if (marks.width != image_.width || marks.height != image_.height)
        throw std::runtime_error("The marks are not of the image's size");
    paintMark(marks, deleteMark, PxStBackground, brush);
    paintMark(marks, keepMark, PxStForeground, brush);
    paintMark(marks, blendMark, PxStComplex, PxSelectExact);
}

// Takes one mark out of every `divisor_` in each direction, without averaging: at a divisor of 4,
// mask pixel (10, 5) reads mark (40, 20). Details thinner than the divisor can be missed.
void Job::paintMark(const GreyImage& marks, std::uint8_t mark, PxPixelStatus status, PxSelectMode brush)
{
    GreyImage mask(session_->width, session_->height);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x)
            mask.at(x, y) = marks.at(x * divisor_, y * divisor_) == mark;
    }
    // A mark that does not occur makes no stroke, so it neither costs time nor counts as painted
    // for the band.
    if (std::ranges::find(mask.pixels, 1) != mask.pixels.end())
        stroke(mask, status, brush);
}

void Job::autoFill()
{
    call(timings_.fill, "PxClearRedo", [&] { return PxClearRedo(session_); });
    call(timings_.fill, "PxAutoFill",
         [&] { return PxAutoFill(session_, status_, nullptr, PxFillAutomatic, bandWidth, report, this); });
}

void Job::undo()
{
    call(timings_.undo, "PxUndo", [&] { return PxUndo(session_, report, this); });
}

void Job::redo()
{
    call(timings_.redo, "PxRedo", [&] { return PxRedo(session_, report, this); });
}

ColourImage Job::cutOut(PxBlendMethod method, std::optional<PxRect> patch)
{
    return render(image_, PxPixelColour8, method, patch);
}

ColourImage Job::preview(PxBlendMethod method, PxRect patch)
{
    return render(image_, PxPixelColour8, method, patch, {}, true);
}

ColourImage Job::cutOut(PxBlendMethod method, const std::vector<PxVectorPath>& paths)
{
    return render(image_, PxPixelColour8, method, std::nullopt, paths);
}

// Widens all four channels, alpha included, before the timed call. The division rounds down: 128
// becomes 16448 in the 15-bit format and 32896 in the other, and 255 becomes exactly the maximum.
DeepImage Job::deepCutOut(PxPixelType format, PxBlendMethod method)
{
    const int maximum = format == PxPixelColour15 ? 32768 : 65535;
    DeepImage input(image_.width, image_.height);
    for (std::size_t i = 0; i < input.pixels.size(); ++i) {
        std::ranges::transform(image_.pixels[i], input.pixels[i].begin(),
                               [=](int value) { return static_cast<std::uint16_t>(value * maximum / 255); });
    }
    return render(input, format, method, std::nullopt);
}

// The common path of the cut-outs and the preview. `patch` is in the session's pixels, while input
// and output have the size of `input`.
template <typename Picture>
Picture Job::render(const Picture& input, PxPixelType format, PxBlendMethod method,
                    std::optional<PxRect> patch, const std::vector<PxVectorPath>& paths, bool isPreview)
{
    const PxRect area = patch.value_or(PxRect{0, 0, session_->width, session_->height});
    PxRegionBlendParams region{};
    region.selection = {area.x, area.y, area.width, area.height, 0, PxPixelByte, nullptr};
    // Declared outside the condition because the region keeps a pointer to its pixels, which must
    // last until PxGenerateMask returns.
    GreyImage mask;
    if (isPreview) {
        mask = GreyImage(area.width, area.height);
        std::ranges::fill(mask.pixels, 1);
        region.selection.rowBytes = mask.rowBytes();
        region.selection.data = mask.pixels.data();
        region.isPreviewRegion = 1;
    }
    region.method = method;
    region.methodParam1 = methodSetting;
    region.methodParam2 = method == PxBlendPalettes ? methodSetting : 0;
    // With PxBlendByRatio the engine is told of no regions, so `patch` has no effect in a cut-out
    // by that method.
    const unsigned regionCount = method == PxBlendByRatio ? 0 : 1;

    // Starts as a copy of the input, so whatever the engine leaves unwritten keeps the source's
    // pixels. The copy is made outside the timed call.
    Picture output = input;
    call(timings_.cutOut, "PxGenerateMask", [&] {
        return PxGenerateMask(session_, isPreview ? &area : nullptr, output.width, output.height,
                              output.rowBytes(), format, output.pixels.data(), input.width, input.height,
                              input.rowBytes(), format, input.pixels.data(), status_, paths.data(),
                              unsigned(paths.size()), bandWidth, blendRatio, &region, regionCount, report,
                              this);
    });
    return output;
}

} // namespace bench
