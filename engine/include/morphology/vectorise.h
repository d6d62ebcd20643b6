#pragma once

#include "utility/Utility.h"

#include <utility>
#include <vector>

namespace morphology {

/// Pixel corners in travel order: vertex (r, c) is the top-left corner of pixel (r, c).
/// A closed path repeats its first vertex at its end.
using Path = std::vector<blitz::TinyVector<int, 2>>;

/// A path with the two labels that it separates: first the one on its right, rows growing downwards.
template <typename T>
using Boundary = std::pair<std::pair<T, T>, Path>;

/// Appends the boundaries between the labels of `domain`, in the order in which a scan by columns meets
/// them. Each is a longest chain of unit steps between the same two labels: closed, or ending where a third
/// label joins in. Where two labels meet as on a checkerboard, the first boundary to arrive decides which of
/// them is joined across the corner.
///
/// `labels` must hold one and the same value in the one-pixel ring around `domain`; the boundaries with that
/// ring are traced too. For `int` and `std::uint8_t` labels. Reports after each strip of columns.
template <typename T>
void vectorisePartition(std::vector<Boundary<T>>& boundaries, const Array2<T>& labels, const Rect& domain,
                        Progress progress = {});

/// The same paths without their labels.
void vectorisePartition(std::vector<Path>& paths, const ByteArray& labels, const Rect& domain,
                        Progress progress = {});

} // namespace morphology
