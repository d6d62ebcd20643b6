#pragma once

#include <pellux.h>

#include <QImage>
#include <QVariant>

class BlendingStuff;
class QBrush;
class QPen;
class Shape;
class WkModel;
class WkRegion;
class WkStatusArray;

/// A shape's cached mask, and what lay under it when its patch was last rendered.
///
/// An engine sub-session reads the mask's pixels for as long as it lives, so they never move. Saving writes
/// them in place: whoever reads the mask on another thread takes a deep `copy()`.
class PixelState {
public:
    PixelState() = default;
    PixelState(const PixelState&) = delete;
    PixelState& operator=(const PixelState&) = delete;

    /// Fills an empty state from the shape. It stays empty when the shape covers no pixel.
    void rasterise(const Shape& shape, const QPen& pen, const QBrush& brush);

    /// Drops the mask and its selection record.
    void clear();

    bool hasMask() const { return !mask_.isNull(); }

    /// 8-bit indexed, at working resolution and placed by its offset; null when there is none.
    /// A pixel inside the shape is not 0: it is 1 at first and holds a status after `savemask`.
    const QImage* mask() const { return hasMask() ? &mask_ : nullptr; }

    /// The engine's view of the mask; null when there is none.
    const PxSelection* selection() const { return hasMask() ? &selection_ : nullptr; }

    /// True before the first save, and when a status under the mask has changed. Qualifiers do not count.
    bool hasStatusChangedSinceLastSaved(const WkStatusArray& statuses) const;

    /// True before the first save, and when the blending options have changed.
    bool haveBOsChangedSinceLastSaved(const BlendingStuff& options) const;

    void invalidateSaved() { maskSaved_ = false; }

    /// Remembers the statuses under a patch that has just been rendered and its blending options, and passes
    /// the statuses on to the patches that overlap it.
    static void savemask(WkModel& model, WkRegion& patch);

    /// Copies the source's values to the pixels that lie in both masks.
    static void copySavedOverlap(PixelState& target, const PixelState& source);

private:
    QRect area() const { return {mask_.offset(), mask_.size()}; }
    uchar* rowAt(int x, int y) const; ///< From working pixel (x, y) on.
    void saveStatuses(const QImage& statuses);

    QImage mask_;
    PxSelection selection_{};
    bool maskSaved_ = false;
    QVariant savedBlendingOptions_;
};
