#pragma once

#include <concepts>
#include <limits>
#include <utility>

namespace tarvik::utility {

/// Truncates toward zero like a cast, but is defined for every value: one beyond the range of `To`
/// gives the nearer limit, and NaN gives 0.
template <std::integral To, std::floating_point From>
constexpr To saturate(From value)
{
    using Limits = std::numeric_limits<To>;
    if (value >= static_cast<From>(Limits::max()))
        return Limits::max();
    if (value > static_cast<From>(Limits::min()))
        return static_cast<To>(value);
    return value <= static_cast<From>(Limits::min()) ? Limits::min() : To{0};
}

/// Converts between integer types; a value beyond the range of `To` gives the nearer limit.
template <std::integral To, std::integral From>
constexpr To saturate(From value)
{
    using Limits = std::numeric_limits<To>;
    if (std::cmp_greater(value, Limits::max()))
        return Limits::max();
    return std::cmp_less(value, Limits::min()) ? Limits::min() : static_cast<To>(value);
}

/// Clamps to 0..1; NaN gives 0.
template <std::floating_point T>
constexpr T clampFraction(T value)
{
    if (value > 1)
        return 1;
    return value > 0 ? value : 0;
}

} // namespace tarvik::utility
