#pragma once

#include "pellux.h"

namespace classification {

/// The `mask` of selectFrom() that looks at the class and at both qualifiers.
constexpr PxPixelStatus classAndQualifiers = PxStClasses | PxStQualifiers;

/// Whether a request that names `status` is about a qualifier and not about classes.
constexpr bool isQualifier(PxPixelStatus status)
{
    return status == PxStForcedEdge || status == PxStProtected;
}

/// Whether `status` is one of the `wanted` statuses, looking only at the bits of `mask`: its class must be
/// wanted, unless the mask has no class bits, and so must each qualifier that it carries.
constexpr bool selectFrom(PxPixelStatus status, int wanted, int mask)
{
    const bool classWanted = (mask & PxStClasses) == 0 || (status & wanted & mask & PxStClasses) != 0;
    return classWanted && (status & mask & PxStQualifiers & ~wanted) == 0;
}

/// selectFrom() for a pixel that is about to be changed: one without a class lies outside the image.
constexpr bool isReachable(PxPixelStatus status, int wanted, int mask)
{
    return (status & PxStClasses) != 0 && selectFrom(status, wanted, mask);
}

/// `status` with the bits of `mask` taken from `bits`.
constexpr PxPixelStatus withBits(PxPixelStatus status, PxPixelStatus bits, PxPixelStatus mask)
{
    return (status & ~mask) | (bits & mask);
}

} // namespace classification
