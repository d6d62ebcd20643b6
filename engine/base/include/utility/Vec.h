#pragma once

#include <array>

namespace tarvik::utility {

/// N values of any type, without the arithmetic of a blitz::TinyVector.
template <typename T, int N>
using Vec = std::array<T, N>;

} // namespace tarvik::utility
