#pragma once

#include <stdexcept>

/// Pixels could not be decoded or encoded. The text is for the log, not for the user.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
