#pragma once

#include "classification/KaUndoStep.h"
#include "utility/Utility.h"

#include <cstdint>
#include <vector>

namespace classification {

/// A change to a rectangle of a status array, kept as runs of old XOR new: one loop then serves both
/// directions, and a large rectangle in which few pixels change costs little.
class KaUndoModifyStatus final : public KaUndoStep {
public:
    /// Records, without applying it, the change in which `target` takes the bits `writeMask` from
    /// `newValues`, except where either array holds 0. The change covers `target`, and shares its memory.
    /// The bits `unrecorded` are left out where both sides have a class, and applying the step does not
    /// write them there. Elsewhere they are recorded, lest an undo or a redo leave a pixel at 0.
    KaUndoModifyStatus(const ByteArray& newValues, const ByteArray& target, std::uint8_t writeMask,
                       std::uint8_t unrecorded = 0);

    /// Whether applying the step would leave every pixel as it is.
    bool changesNothing() const;

    void undo(KaClassification& classification) noexcept override;
    void redo(KaClassification& classification) noexcept override { undo(classification); }

private:
    /// Consecutive pixels, row by row, that change in the same bits.
    struct D {
        std::uint32_t difference : 8;
        std::uint32_t length : 24;
    };

    /// Adds `length` pixels that change in `difference` to the end of `runs`.
    static void appendRun(std::vector<D>& runs, std::uint8_t difference, int length);

    /// Applies the change to the pixels `begin` up to `end` of the target, counted row by row.
    void flip(std::int64_t begin, std::int64_t end) noexcept;

    ByteArray target_;
    std::vector<D> runs_;
    /// Where every `runsPerMark`-th run begins, so that each band of rows finds its first run at once.
    std::vector<std::int64_t> marks_;
};

} // namespace classification
