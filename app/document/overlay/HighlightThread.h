#pragma once

#include "document/overlay/ColourSpace.h"

#include <pellux.h>

#include <QImage>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

/// What a highlight run works on. The images are the run's own (shared until written), so the owner may paint
/// or replace its images while the run goes on.
struct HighlightJob {
    QImage highlight;    ///< Format_Mono. A run clears the pixels outside the region.
    QImage workingImage; ///< 32 bits a pixel, of the same size.
    QImage statusImage;  ///< One status byte a pixel, of the same size.
    QImage regionMask;   ///< 8 bits a pixel, placed by its offset, not 0 inside. Null for the whole image.
    PxPixelStatus statuses = 0; ///< Only pixels whose status shares a bit with these can be highlighted.
};

/// Finds the pixels whose colour lies in a chosen range, off the GUI thread. All calls come from the owner's
/// thread.
class HighlightThread : public QThread {
public:
    ~HighlightThread() override;

    /// Ends a run within a row, and waits for that. The rows already visited keep their new values; with a
    /// region, the others are clear.
    void stop();

    /// Waits for the run and hands over its highlight; nothing if that has been taken already.
    std::optional<QImage> takeHighlight();

protected:
    /// Starts the run at low priority; the thread must be idle. False when the system had no thread to spare,
    /// and the run has been done on this one: then `finished` does not follow.
    bool begin(HighlightJob job);

    /// What a run does, on the thread or, where it could not start, on the caller's.
    virtual void work() = 0;

    /// The body of a run: `isSelected(QRgb)` decides each pixel. A job whose images do not fit changes
    /// nothing.
    template <typename Predicate>
    void markPixels(Predicate isSelected);

private:
    void run() final;
    /// Waits for the run to end, in a way that a race detector can see.
    void waitForRun();

    std::optional<HighlightJob> job_;
    std::atomic<bool> abort_ = false;
    std::mutex working_; ///< Held while a run works.
};

/// Highlights by a set of values of one channel.
class Set1DThread final : public HighlightThread {
public:
    ~Set1DThread() override { stop(); }

    /// `selection` has an entry for each of the channel's 256 values; missing ones count as false. Answers
    /// as `begin` does.
    bool highlight(HighlightJob job, std::vector<bool> selection, Nb::colour::channel channel);

private:
    void work() override;

    std::vector<bool> selection_;
    Nb::colour::channel channel_ = Nb::colour::hue;
};

/// Highlights by an area of the plane of two different channels of one colour space. Other pairs change
/// nothing.
class Set2DThread final : public HighlightThread {
public:
    ~Set2DThread() override { stop(); }

    /// `lookup` is 256 x 256 with one bit a pixel; index 1 at (first, second) selects that pair of values.
    /// Answers as `begin` does.
    bool highlight(HighlightJob job, QImage lookup, Nb::colour::channel first, Nb::colour::channel second);

private:
    void work() override;

    QImage lookup_;
    Nb::colour::channel first_ = Nb::colour::hue;
    Nb::colour::channel second_ = Nb::colour::lightness;
};
