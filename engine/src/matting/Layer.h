#pragma once

#include "matting/PaletteRow.h"
#include "utility/Utility.h"

#include <vector>

namespace tarvik::matting {

/// One level of a palette quadtree. On level L the cell (i, j) covers the pixels whose row and column,
/// divided by 2^(L + 1), are i and j; its parent is the cell (i / 2, j / 2) of the next level.
class Layer {
public:
    /// A layer whose cells have no colours yet.
    explicit Layer(const Rect& cells) : cells_(cells), rows_(heightOf(cells)) {}

    const Rect& cells() const { return cells_; }

    PaletteRow& row(int index) { return rows_[index - cells_.lbound(0)]; }
    const PaletteRow& row(int index) const { return rows_[index - cells_.lbound(0)]; }

private:
    Rect cells_;
    std::vector<PaletteRow> rows_;
};

} // namespace tarvik::matting
