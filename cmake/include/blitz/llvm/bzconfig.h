#pragma once

// Debian's Blitz++ comes with its settings for GCC only. They suit Clang and its tools as well.
#include <blitz/gnu/bzconfig.h>
