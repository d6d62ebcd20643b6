#pragma once

#include <functional>
#include <optional>

/// What the clearings of the masks of one revert tell the copy of the picture into the cut-out behind them.
/// Where one of them was left undone (for lack of memory or of a thread, or by a cancel), the clearings of
/// the masks that have yet to begin and the copy are too: the masks and the cut-out stay as they were,
/// together. The marks of the patches and forced edges are cleared all the same; where Revert All keeps its
/// objects then, it has their marks put again (`whenDone`).
struct RevertClearing {
    bool leftUndone = false;
    /// The first clearing left undone was so for want of memory, of a thread or of anything else than a
    /// Cancel, which leaves the masks as the user asked.
    bool leftUndoneForWant = false;
    /// Where the system gave a clearing no thread, and `whenDone` tells it: whether that was for want of
    /// files rather than of memory.
    std::optional<bool> refusedForWantOfFiles;
    /// Called by the copy's finishing step, once the clearings have ended one way or the other.
    std::function<void(const RevertClearing&)> whenDone;
};
