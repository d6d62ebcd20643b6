#pragma once

#include "matting/Layer.h"
#include "utility/Utility.h"

#include <vector>

namespace tarvik::matting {

/// The palettes of one class, finest level first. The last level is a single cell.
using QuadTree = std::vector<Layer>;

/// Names the pixels whose colours may enter a palette: those whose status carries the region mark and
/// one of `statusBits`.
struct StatusSelector {
    const ByteArray* status;
    /// From an image's row and column to the status map's.
    float rowScale;
    float columnScale;
    int statusBits;
};

/// Builds the tree over `image`, which must not be empty. A cell of level 0 holds its selected pixels as
/// one cluster. A coarser cell gathers its children's colours, splits them into clusters more than
/// `minDistance` apart, and condenses each with half that distance, so that palettes stay small.
/// Reports after every level, each time half of what was left.
template <typename T>
QuadTree buildPalettes(const ColourArray<T>& image, const StatusSelector& selector, double minDistance,
                       Progress progress);

/// True when no pixel was selected.
bool hasNoColours(const QuadTree& tree);

/// The palette of the finest cell over the pixel `position`, on `level` or above, that has colours.
/// Without one the palette is empty and `foundLevel` is the number of levels.
inline Palette findPalette(const QuadTree& tree, const Index& position, unsigned level, unsigned& foundLevel)
{
    for (foundLevel = level; foundLevel < tree.size(); ++foundLevel) {
        const unsigned shift = foundLevel + 1;
        const Palette palette = tree[foundLevel].row(position[0] >> shift).at(position[1] >> shift);
        if (!palette.empty())
            return palette;
    }
    return {};
}

} // namespace tarvik::matting
