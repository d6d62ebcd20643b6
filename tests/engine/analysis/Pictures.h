#pragma once

#include "classification/Segmentation.h"
#include "engine/harness/Grids.h"
#include "engine/harness/Session.h"

#include <map>
#include <vector>

namespace classification::test {

using harness::forEachIndex;
using harness::tabulate;

/// The picture with its top-left pixel at (top, left), as in a sub-session.
inline ColourArray<std::uint8_t> arrayOf(const harness::Picture& picture, int top = 0, int left = 0)
{
    return tabulate(makeRect(top, left, top + picture.height - 1, left + picture.width - 1),
                    [&](int r, int c) {
                        const auto& pixel = picture.at(c - left, r - top);
                        return Colour8{{pixel[0], pixel[1], pixel[2], pixel[3]}};
                    });
}

/// Noisy tiles, away from the origin and out of step with any grid.
inline FeatureArray noisyFeatures(int width, int height)
{
    const auto first = arrayOf(harness::noisyTiles(width, height, 1, 7), 5, 11);
    const auto second = arrayOf(harness::noisyTiles(width, height, 2, 14), 5, 11);
    return tabulate(domainOf(first), [&](int r, int c) {
        const Colour8 a = first(r, c), b = second(r, c);
        return Feature(a[0], a[1] / 2, a[2] / 8, b[0], b[1] / 4, b[2] / 32);
    });
}

inline SegmentationSettings usualSettings()
{
    return {.colourBits = 4,
            .featureTolerance = 1.05f,
            .imageTolerance = 2,
            .interpolation = InterpolationRange,
            .spacing = 3,
            .overlap = 1,
            .level = 4,
            .edgeWidth = 2};
}

template <typename T>
std::vector<T> elementsOf(const Array2<T>& array)
{
    std::vector<T> elements;
    forEachIndex(domainOf(array), [&](int r, int c) { elements.push_back(array(r, c)); });
    return elements;
}

/// The labels renumbered in the order of their first appearance.
inline std::vector<int> renumbered(std::vector<int> labels)
{
    std::map<int, int> numbers;
    for (int& label : labels)
        label = numbers.emplace(label, int(numbers.size())).first->second;
    return labels;
}

} // namespace classification::test
