#pragma once

#include "classification/Segmentation.h"
#include "classification/editing/RowSpans.h"
#include "utility/Utility.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace classification::auto_blue {

/// Whose a pixel is.
enum Side : std::uint8_t {
    Unclaimed = 0, ///< to be flooded
    Barrier,       ///< nobody's, and never flooded
    Stroke,        ///< the last selection's
    Opposite,      ///< the opposite class's
    Earlier,       ///< of the selection's class, but there before it
    Neutral,       ///< of a region that no side reached in time
};

/// A place where two sides touch: `to` is one of the four neighbours of `from`.
struct Contact {
    Index from, to;
    Side other; ///< The side of `to`.
};

/// Floods a rectangle of the edge image from the pixels that the sides hold, so that the sides meet along
/// edges.
class SideFlood {
public:
    /// Every pixel of `area` starts unclaimed; around it lies a barrier.
    SideFlood(const EdgeArray& edges, const Rect& area);

    /// Before the flood: gives the columns `first` to `last` of a row to `side`. Calls for different rows may
    /// come from different threads.
    void claim(int row, int first, int last, Side side);
    bool wasClaimed(Side side) const { return (claimedSides_.load() >> side & 1) != 0; }

    /// Leaves no pixel unclaimed. A flood keeps its level across a dip of up to `bias`.
    void flood(int bias, Progress progress);

    /// Every pair of a pixel of `side` and a neighbour that is not.
    std::vector<Contact> contactsOf(Side side) const;

    /// The pixels that the flood added to a side and that this side's claimed pixels enclose.
    /// `contacts` are that side's.
    RowSpans enclosedPixels(Side side, const std::vector<Contact>& contacts) const;

    int valleyLevel(const Index& pixel) const { return levels_(pixel); }

private:
    Rect area_;
    // Both reach one pixel beyond `area_`.
    ByteArray levels_;
    ByteArray sides_; ///< A Side, with a flag on the pixels that the flood added.
    std::atomic<unsigned> claimedSides_ = 0;
};

} // namespace classification::auto_blue
