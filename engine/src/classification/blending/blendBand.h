#pragma once

#include "utility/Utility.h"

namespace classification {

class KaClassification;
class KaUndoHistory;

/// Where the blenders gather their colours, and whether the status map has any to offer.
struct BlendBand {
    Rect bandBounds;
    bool hasForeground = false;
    bool hasBackground = false;
    /// How far the band's own progress has got: a fill reports through part of it, and without one it has
    /// reported nothing.
    float reached = 0;
};

/// Makes sure, if it can, that the map has both Keep and Delete. Where only one of them has been painted, the
/// unassigned pixels are filled with the other: first inside `d`, then, if that is not enough, all over
/// `whole`. Each fill is a group of its own in `history`.
///
/// The band is `near` when `d` ends up with both classes, and `whole` otherwise.
BlendBand prepareBlendBand(KaClassification& classification, const Rect& whole, const Rect& d,
                           ByteArray& status, const Rect& near, float bandWidthFactor, KaUndoHistory& history,
                           Progress progress);

} // namespace classification
