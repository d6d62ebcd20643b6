#pragma once

#include "matting/Layer.h"
#include "utility/Utility.h"

#include <cstdint>
#include <optional>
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

/// Names the pixels over which palettes will be looked up: those where `map`, which may cover only part of
/// the image, has one of `bits`.
struct LookupSites {
    const ByteArray* map;
    std::uint8_t bits;
};

/// Builds the tree over `image`, which must not be empty. A cell of level 0 holds its selected pixels as
/// one cluster. A coarser cell gathers its children's colours, splits them into clusters more than
/// `minDistance` apart, and condenses each with half that distance, so that palettes stay small.
///
/// Of every level but the last, only the cells over `sites` are kept, so that the tree grows with them
/// rather than with the picture; the others are left empty once their parents are built. Without `sites`
/// every cell is kept. Reports in the order of the work, which goes from the finest level up.
template <typename T>
QuadTree buildPalettes(const ColourArray<T>& image, const StatusSelector& selector, double minDistance,
                       Progress progress, std::optional<LookupSites> sites = std::nullopt);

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
