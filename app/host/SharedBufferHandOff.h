#pragma once

#include "host/HandOff.h"
#include "host/SharedBufferLaunch.h"

#include <vector>

/// The host passes two buffers as open descriptors. They are mapped only while they are copied: both at the
/// start, and the result buffer again for the write-back.
class SharedBufferHandOff : public HandOff {
public:
    /// Leaves a big-endian 16-bit source buffer little-endian. The result buffer is only read.
    explicit SharedBufferHandOff(SharedBufferLaunch launch);

    void writeBack() override;

private:
    SharedBufferLaunch launch_;
    /// What the two images work on: blue, green, red, alpha, in our own byte order.
    std::vector<uchar> inputPixels_;
    std::vector<uchar> outputPixels_;
};
