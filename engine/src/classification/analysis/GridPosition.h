#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace classification {

/// Where a pixel's centre lies, along one axis, between the nodes of the histogram grid.
struct GridPosition {
    int node0; ///< Counted from the grid's first node. Beyond the outermost node both are that one.
    int node1;
    float weight; ///< Of `node0`.
};

/// The positions of the pixels first..last.
inline std::vector<GridPosition> gridPositions(int first, int last, int spacing)
{
    const float scale = 1 / static_cast<float>(spacing);
    const int firstNode = first / spacing, lastNode = last / spacing;
    const auto index = [&](int node) { return std::clamp(node, firstNode, lastNode) - firstNode; };

    std::vector<GridPosition> positions;
    positions.reserve(last - first + 1);
    for (int pixel = first; pixel <= last; ++pixel) {
        const auto centre = static_cast<float>((pixel + 0.5) * scale);
        const auto node = static_cast<int>(std::floor(centre - 0.5f));
        positions.push_back({index(node), index(node + 1), static_cast<float>(node + 1) + 0.5f - centre});
    }
    return positions;
}

} // namespace classification
