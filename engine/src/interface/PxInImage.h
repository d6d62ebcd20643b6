#pragma once

#include "interface/PxSigned.h"
#include "pellux.h"
#include "utility/Arrays.h"

#include <cstdint>

/// A status image: what a PxImage handle stands for.
class PxInImage : public PxImage, public PxSigned<PxImage> {
public:
    /// The statuses with which work on `picture` starts: unassigned where it is fully opaque, outside
    /// elsewhere. The pixels of a picture without alpha are not read.
    PxInImage(PxContext& context, const PxImage& picture);

    /// True for the pixel types that have an alpha channel.
    static bool hasAlpha(int pixelType);

    PxContext& context() const { return context_; }

    /// An array over the statuses, indexed from (0, 0).
    tarvik::utility::ByteArray statusArray() const;

private:
    PxContext& context_;
    tarvik::utility::LargeVector<std::uint8_t> buffer_;
};
