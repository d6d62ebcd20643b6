#pragma once

/// Put before a hot function to have it compiled a second time for 256-bit vectors, and the right one
/// chosen at load time. Both give the same bits. The chooser runs before ThreadSanitizer is ready for it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define PX_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define PX_WIDE_VECTORS
#endif
