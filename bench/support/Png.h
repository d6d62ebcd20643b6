#pragma once

// Any PNG file is converted as it is read. A failure throws std::runtime_error, naming the file.

#include "support/Image.h"

#include <string>

namespace bench {

ColourImage readColourPng(const std::string& path);
GreyImage readGreyPng(const std::string& path);
void writePng(const std::string& path, const ColourImage& image);

} // namespace bench
