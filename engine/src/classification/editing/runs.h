#pragma once

// Masks and status maps consist mostly of long runs of one value. The editing operations therefore decide
// once a run instead of once a pixel. `row` is a row pointer, and both `first` and `last` are included.

#include <cstdint>
#include <cstring>

namespace classification {

/// The last column up to `last` to which the value at `first` continues.
inline int endOfRun(const std::uint8_t* row, int first, int last)
{
    constexpr int wordSize = sizeof(std::uint64_t);
    int end = first;
    while (end + wordSize <= last && std::memcmp(row + end, row + end + 1, wordSize) == 0)
        end += wordSize;
    while (end < last && row[end + 1] == row[first])
        ++end;
    return end;
}

/// Calls `visit(from, to)` for each run of equal bytes, from left to right. It may overwrite that run.
template <typename Visit>
void forEachRun(const std::uint8_t* row, int first, int last, Visit visit)
{
    for (int from = first; from <= last;) {
        const int to = endOfRun(row, from, last);
        visit(from, to);
        from = to + 1;
    }
}

/// forEachRun() for those runs whose value passes `test`.
template <typename Test, typename Visit>
void forEachRunWhere(const std::uint8_t* row, int first, int last, Test test, Visit visit)
{
    forEachRun(row, first, last, [&](int from, int to) {
        if (test(row[from]))
            visit(from, to);
    });
}

inline constexpr auto isSet = [](std::uint8_t value) { return value != 0; };

inline void fillRun(std::uint8_t* row, int first, int last, std::uint8_t value)
{
    std::memset(row + first, value, last - first + 1);
}

} // namespace classification
