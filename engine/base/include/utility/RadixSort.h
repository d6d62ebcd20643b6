/*
 * Sorts a short span in place by insertion, and a longer one by stable counting passes over the
 * key's bytes, lowest first, which move the items back and forth between the span and scratch.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace tarvik::utility {

/// Sorts by `keyOf(item)`, an unsigned 32-bit number, and keeps the order of equals. `scratch` only saves
/// allocations from one call to the next.
template <typename T, typename KeyOf>
void radixSort(std::span<T> items, std::vector<T>& scratch, KeyOf keyOf)
{
    constexpr std::size_t fewItems = 40;
    if (items.size() <= fewItems) {
        for (std::size_t sorted = 1; sorted < items.size(); ++sorted) {
            for (std::size_t i = sorted; i > 0 && keyOf(items[i]) < keyOf(items[i - 1]); --i)
                std::swap(items[i], items[i - 1]);
        }
        return;
    }

    // A byte in which all keys agree needs no pass: 0x1203 and 0x1207 differ by 0x04, so only the
    // lowest byte is sorted.
    std::uint32_t varyingBits = 0;
    for (const T& item : items)
        varyingBits |= keyOf(item) ^ keyOf(items.front());
    scratch.resize(std::max(scratch.size(), items.size()));
    std::span<T> from = items, to = std::span(scratch).first(items.size());
    for (int shift = 0; shift < 32; shift += 8) {
        if ((varyingBits >> shift & 0xFF) == 0)
            continue;
        std::array<std::uint32_t, 256> next{};
        for (const T& item : from)
            ++next[keyOf(item) >> shift & 0xFF];
        // Counts become first slots: 2, 0, 3 turn into 0, 2, 2.
        std::exclusive_scan(next.begin(), next.end(), next.begin(), 0u);
        for (const T& item : from)
            to[next[keyOf(item) >> shift & 0xFF]++] = item;
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in scratch.
    if (from.data() != items.data())
        std::ranges::copy(from, items.begin());
}

} // namespace tarvik::utility
