#pragma once

// How far each pixel lies from Keep (component 0) and from Delete (component 1).

#include "utility/Utility.h"

#include <cstdint>
#include <limits>

namespace classification {

using ClassDistanceMap = Array2<blitz::TinyVector<float, 2>>;

/// Half the largest float, so that two of them can be added.
constexpr float unreachedDistance = std::numeric_limits<float>::max() / 2;

/// Chamfer distances over exactly the domain of `status`. They travel only through pixels that are neither
/// Keep nor Delete; on those two classes both components are 0. `progress` is told between steps of about
/// `pixelsPerStep` pixels of each class, a few tens of milliseconds by default, and may throw PxExCancel.
ClassDistanceMap propagateByDistance(const ByteArray& status, Progress progress = {},
                                     long long pixelsPerStep = 1 << 18);

/// Roughly how long, in nanoseconds, propagateByDistance() takes over `pixels`, of which `unassigned` are
/// neither Keep nor Delete.
double distancesCost(long long pixels, long long unassigned);

using ClassStepMap = Array2<blitz::TinyVector<std::uint16_t, 2>>;

constexpr std::uint16_t unreachedSteps = 0xFFFF;

/// The same in axial steps, which stop counting just below `unreachedSteps`. Here a pixel with a qualifier
/// belongs to neither class.
ClassStepMap classDistances(const ByteArray& status);

} // namespace classification
