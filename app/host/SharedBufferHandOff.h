#pragma once

#include "host/HandOff.h"
#include "host/SharedBufferLaunch.h"

#include <vector>

/// The host passes two buffers as open descriptors. They are mapped only while they are used: both at the
/// start, where the source is copied, and the result buffer again for the write-back.
class SharedBufferHandOff : public HandOff {
public:
    /// Leaves a big-endian 16-bit source buffer little-endian. The output starts as a copy of the picture;
    /// the result buffer is neither read nor written until `writeBack`.
    explicit SharedBufferHandOff(SharedBufferLaunch launch);

    void writeBack() override;

private:
    /// From the source buffer, little-endian by now.
    std::unique_ptr<OvSourceImage> copyIn(const uchar* buffer, std::vector<uchar>& pixels);
    /// An image that works on `pixels`, in our own layout at the launch's depth.
    std::unique_ptr<OvSourceImage> imageOver(std::vector<uchar>& pixels) const;

    SharedBufferLaunch launch_;
    /// What the two images work on: blue, green, red, alpha, in our own byte order.
    std::vector<uchar> inputPixels_;
    std::vector<uchar> outputPixels_;
};
