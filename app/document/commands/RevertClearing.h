#pragma once

/// What the clearings of the masks of one revert tell the copy of the picture into the cut-out behind them.
/// Where one of them was left undone (for lack of memory or of a thread, or by a cancel), the rest of them
/// and the copy are too: the masks and the cut-out stay as they were, together.
struct RevertClearing {
    bool leftUndone = false;
};
