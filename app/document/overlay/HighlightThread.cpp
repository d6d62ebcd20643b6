#include "document/overlay/HighlightThread.h"

#include "support/ThreadStart.h"

#include <utility>

using namespace Nb::colour;

namespace {

bool imagesFit(const HighlightJob& job)
{
    return job.highlight.format() == QImage::Format_Mono && job.workingImage.depth() == 32 &&
           job.statusImage.depth() == 8 && job.workingImage.size() == job.highlight.size() &&
           job.statusImage.size() == job.highlight.size() &&
           (job.regionMask.isNull() || job.regionMask.depth() == 8);
}

/// The bit of column `x` within its byte of a Format_Mono row.
uchar monoBit(int x)
{
    return 0x80 >> (x & 7);
}

} // namespace

HighlightThread::~HighlightThread()
{
    // Left by a run that the system refused a thread.
    dropUnusedEventDispatcher(*this);
}

bool HighlightThread::begin(HighlightJob job)
{
    job_ = std::move(job);
    abort_ = false;
    // A run needs no event loop, and the toolkit's dispatcher would open a file on the new thread, after
    // `startThread` has seen that one may be opened. The thread deletes it as it finishes, so each run is
    // given its own.
    giveInertEventDispatcher(*this);
    if (startThread(*this, QThread::LowPriority))
        return true;
    // One pass over the working image: a moment, which is better spent here than on showing nothing.
    run();
    return false;
}

void HighlightThread::run()
{
    const std::lock_guard lock(working_);
    work();
}

void HighlightThread::waitForRun()
{
    wait();
    // Orders the run's writes before the caller's reads and writes, as the toolkit's wait does unseen.
    const std::lock_guard lock(working_);
}

void HighlightThread::stop()
{
    abort_ = true;
    waitForRun();
}

std::optional<QImage> HighlightThread::takeHighlight()
{
    waitForRun();
    const std::optional<HighlightJob> job = std::exchange(job_, std::nullopt);
    return job ? std::optional(job->highlight) : std::nullopt;
}

template <typename Predicate>
void HighlightThread::markPixels(Predicate isSelected)
{
    HighlightJob& job = *job_;
    if (!imagesFit(job))
        return;

    const QImage& mask = job.regionMask;
    const QRect region = mask.isNull() ? job.highlight.rect() : QRect(mask.offset(), mask.size());
    const QRect bounds = region & job.highlight.rect();
    // What lay outside the region may date from before it was chosen: it would be shown, but not assigned.
    if (!mask.isNull())
        job.highlight.fill(0);
    for (int y = bounds.top(); y <= bounds.bottom() && !abort_; ++y) {
        const auto* colours = reinterpret_cast<const QRgb*>(job.workingImage.constScanLine(y));
        const uchar* statuses = job.statusImage.constScanLine(y);
        const uchar* inside = mask.isNull() ? nullptr : mask.constScanLine(y - region.top());
        uchar* bits = job.highlight.scanLine(y);
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            if (inside && inside[x - region.left()] == 0)
                continue;
            if ((statuses[x] & job.statuses) && isSelected(colours[x]))
                bits[x >> 3] |= monoBit(x);
            else
                bits[x >> 3] &= ~monoBit(x);
        }
    }
}

bool Set1DThread::highlight(HighlightJob job, std::vector<bool> selection, channel channel)
{
    selection_ = std::move(selection);
    selection_.resize(channelValueCount);
    channel_ = channel;
    return begin(std::move(job));
}

void Set1DThread::work()
{
    if (isHlsChannel(channel_) || isRgbChannel(channel_))
        markPixels([this](QRgb colour) -> bool { return selection_[channelValue(colour, channel_)]; });
}

bool Set2DThread::highlight(HighlightJob job, QImage lookup, channel first, channel second)
{
    lookup_ = std::move(lookup);
    first_ = first;
    second_ = second;
    return begin(std::move(job));
}

void Set2DThread::work()
{
    if (!arePlane(first_, second_) || lookup_.size() != QSize(channelValueCount, channelValueCount) ||
        lookup_.depth() > 8)
        return;
    markPixels([this](QRgb colour) {
        const Triple values = componentsOf(colour, first_);
        return lookup_.pixelIndex(values[componentIndex(first_)], values[componentIndex(second_)]) != 0;
    });
}
