#pragma once

#include <pellux.h>

#include <QImage>

#include <functional>

class QBrush;
class QPen;
class Shape;

/// A shape's cached mask.
///
/// An engine sub-session reads the mask's pixels for as long as it lives, so they never move, and nothing
/// writes them once made. Whoever reads the mask on another thread holds a copy of the `QImage`, which shares
/// the pixels and keeps them should the mask be dropped meanwhile.
class PixelState {
public:
    PixelState() = default;
    PixelState(const PixelState&) = delete;
    PixelState& operator=(const PixelState&) = delete;

    /// A mask made, or that found no room, by any thread.
    struct Made {
        QImage mask;
        bool foundNoRoom = false;
    };

    /// Calls a shape's mask maker, on any thread.
    static Made make(const std::function<QImage()>& maker);

    /// Fills an empty state from the shape. It stays empty when the shape covers no pixel, and when its mask
    /// finds no room, which `foundNoRoom` then tells.
    void rasterise(const Shape& shape, const QPen& pen, const QBrush& brush);

    /// Takes over a mask made elsewhere, in place of any it holds. Its pixels stay where they are.
    void take(Made made);

    /// Drops the mask and its selection record.
    void clear();

    bool hasMask() const { return !mask_.isNull(); }
    bool foundNoRoom() const { return foundNoRoom_; }

    /// 8-bit indexed, at working resolution and placed by its offset; null when there is none.
    /// A pixel inside the shape is 1, one outside it 0.
    const QImage* mask() const { return hasMask() ? &mask_ : nullptr; }

    /// The engine's view of the mask; null when there is none.
    const PxSelection* selection() const { return hasMask() ? &selection_ : nullptr; }

private:
    QImage mask_;
    PxSelection selection_{};
    bool foundNoRoom_ = false;
};
