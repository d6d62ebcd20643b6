#pragma once

/// How a TIFF packs the samples of its strips, by the numbers of its compression and predictor tags, where 1
/// is none of either.
struct TiffPacking {
    static constexpr int none = 1;

    int compression = none;
    int predictor = none;

    bool operator==(const TiffPacking&) const = default;
};
