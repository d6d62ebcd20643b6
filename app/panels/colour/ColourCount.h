#pragma once

#include "panels/colour/ColourMap.h"

#include <functional>

/// The pixels that a colour map counts.
struct CountedPixels {
    QImage picture;  ///< 32 bits a pixel.
    QImage statuses; ///< One status byte a pixel.
    QImage mask;     ///< 8 bits a pixel, placed by its offset, not 0 inside. Null for the whole picture.
    PxPixelStatus classes = 0; ///< Only pixels whose status shares a bit with these.
};

/// Sorts the pixels into cells by two channels, less their lowest `bitShift` bits, and gives each occupied
/// cell its count and truncated mean. Empty unless the channels are different ones of one colour space.
/// `stopped`, where given, is asked before each row by every thread that counts: once it says true the
/// count ends within a row, and what it gives is no count.
ColourMap::Cells countColours(const CountedPixels& pixels, Nb::colour::channel horizontal,
                              Nb::colour::channel vertical, int bitShift,
                              const std::function<bool()>& stopped = {});
