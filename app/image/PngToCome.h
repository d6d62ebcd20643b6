#pragma once

#include "image/WriteProgress.h"

#include <QMetaType>

#include <functional>

class QIODevice;

/// A picture that a project stores as the bytes of a PNG, packed only when the stream comes to it: straight
/// into a file, which then never holds a whole packed copy in memory. `pack` writes the PNG to the device
/// and tells `progress` as it goes; it throws as `writePng` does.
struct PngToCome {
    std::function<void(QIODevice& device, const WriteProgress& progress)> pack;
};

Q_DECLARE_METATYPE(PngToCome)
