#pragma once

// Small engine arrays, written out or drawn at random.

#include "utility/Utility.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

using namespace tarvik::utility;

template <typename Visit>
void forEachIndex(const Rect& area, Visit visit)
{
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        for (int column = area.lbound(1); column <= area.ubound(1); ++column)
            visit(row, column);
    }
}

/// An array over `area` that holds `valueAt(row, column)`.
template <typename ValueAt>
auto tabulate(const Rect& area, ValueAt valueAt)
{
    auto array = createArray<decltype(valueAt(0, 0)), 2>(area);
    forEachIndex(area, [&](int row, int column) { array(row, column) = valueAt(row, column); });
    return array;
}

/// '.' is unassigned, 'K' Keep, 'D' Delete and 'b' Blend.
inline PxPixelStatus statusOfLetter(char letter)
{
    return PxPixelStatus(1 << std::string_view(".KDb").find(letter));
}

/// A status map from rows of letters, each with the bits `extra` added.
inline ByteArray statusGrid(const std::vector<std::string>& rows, PxPixelStatus extra = 0)
{
    return tabulate(makeRect(0, 0, int(rows.size()) - 1, int(rows[0].size()) - 1), [&](int row, int column) {
        return std::uint8_t(statusOfLetter(rows[row][column]) | extra);
    });
}

/// A status map whose pixels are drawn from `letters`.
inline ByteArray randomStatuses(const Rect& area, std::string_view letters, std::mt19937& random)
{
    return tabulate(area, [&](int, int) { return statusOfLetter(letters[random() % letters.size()]); });
}

/// An opaque image whose channels lie below `limit`.
template <typename T>
ColourArray<T> randomColours(const Rect& area, unsigned limit, T opaque, std::mt19937& random)
{
    return tabulate(area, [&](int, int) {
        return Colour<T>{{T(random() % limit), T(random() % limit), T(random() % limit), opaque}};
    });
}

/// Remembers every position that is reported to it.
struct ProgressLog : KaUI {
    void progress(float fraction, const std::string&) override { positions.push_back(fraction); }

    /// The whole range, without the report that opens an operation.
    Progress range()
    {
        Progress whole;
        whole.ui = this;
        return whole;
    }

    std::vector<float> positions;
};

} // namespace harness
