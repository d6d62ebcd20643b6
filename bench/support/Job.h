#pragma once

#include "pellux.h"
#include "support/Image.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bench {

/// Thrown by a step that the job's listener has cancelled.
struct Cancelled {};

/// Seconds spent inside the engine.
struct Timings {
    double analyse = 0; ///< Scaling and beginning the session included.
    double select = 0;
    double fill = 0;
    double undo = 0;
    double redo = 0;
    double cutOut = 0;

    double total() const { return analyse + select + fill + undo + redo + cutOut; }
};

/// The divisor at which the application would work on `image`.
int defaultDivisor(const ColourImage& image);

/// Makes the calls that the application makes for one picture, and times them. Every step throws
/// std::runtime_error when the engine answers anything but PxOk.
class Job {
public:
    /// Begins a session at 1 / `divisor` of the size of `image`, which must outlive the job.
    Job(const ColourImage& image, int divisor, const PxAnalysisParameters* parameters = nullptr);

    /// Has `listener` hear the progress reports of the steps that follow. It answers true to cancel.
    void listen(std::function<bool()> listener) { listener_ = std::move(listener); }
    /// The percentage of the latest progress report, which the listener may read.
    int lastPercent() const { return lastPercent_; }
    /// Has `starting` called just before each call to the engine, after the job's own preparations.
    void beforeEachCall(std::function<void()> starting) { starting_ = std::move(starting); }
    /// When the latest call to the engine returned, before the job's own work after it.
    std::chrono::steady_clock::time_point lastReturn() const { return lastReturn_; }

    void analyse();

    /// One brush stroke, in working pixels, with the Blend band that follows where Keep meets Delete.
    void stroke(const PxSelection& selection, PxPixelStatus status, PxSelectMode brush);
    /// The same for a mask of the session's size.
    void stroke(const GreyImage& mask, PxPixelStatus status, PxSelectMode brush);

    /// Strokes of Delete, Keep and Blend from `marks`, of the image's size. Blend is always exact.
    void paintMarks(const GreyImage& marks, PxSelectMode brush);

    void autoFill();
    void undo();
    void redo();

    /// Any method but PxBlendByRatio is applied through one patch, by default over the whole image.
    ColourImage cutOut(PxBlendMethod method, std::optional<PxRect> patch = {});
    /// The preview of one patch by `method`, as the application asks for it: only the patch's rectangle is
    /// rendered, and the patch has a mask that covers it all.
    ColourImage preview(PxBlendMethod method, PxRect patch);
    /// The same with forced edges along `paths`, in working pixels.
    ColourImage cutOut(PxBlendMethod method, const std::vector<PxVectorPath>& paths);
    /// The same from a copy of the image in a 16-bit `format`.
    DeepImage deepCutOut(PxPixelType format, PxBlendMethod method);

    const Timings& timings() const { return timings_; }
    void resetTimings() { timings_ = {}; }
    PxSession* session() const { return session_; }
    PxImage* statusImage() const { return status_; }

private:
    /// Makes one call to the engine, and adds its time to `seconds`.
    void call(double& seconds, const char* name, const std::function<PxStatus()>& entry) const;
    static int report(unsigned char percent, void* job);

    const ColourImage& workingImage() const { return divisor_ == 1 ? image_ : reduced_; }
    void reduceImage();
    void paintMark(const GreyImage& marks, std::uint8_t mark, PxPixelStatus status, PxSelectMode brush);
    template <typename Picture>
    Picture render(const Picture& input, PxPixelType format, PxBlendMethod method,
                   std::optional<PxRect> patch, const std::vector<PxVectorPath>& paths = {},
                   bool isPreview = false);

    const ColourImage& image_;
    int divisor_;
    ColourImage reduced_;
    std::unique_ptr<PxContext, decltype(&PxFinish)> context_{PxInit(), PxFinish};
    PxImage* status_ = nullptr;
    PxSession* session_ = nullptr;
    PxPixelStatus painted_ = 0;
    Timings timings_;
    std::function<bool()> listener_;
    int lastPercent_ = 0;
    std::function<void()> starting_;
    mutable std::chrono::steady_clock::time_point lastReturn_;
};

} // namespace bench
