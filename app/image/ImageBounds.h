#pragma once

#include <QtGlobal>

// The bounds that every reader of pictures shares, with no reader of its own, so that the readers and the
// checks of what each format's files claim may both rely on them.

/// No reader takes a picture of more pixels than this.
constexpr qint64 maxImagePixels = qint64(1) << 28;

/// Whether a picture of this size, as some header claims it, is neither empty nor beyond the limit.
constexpr bool isReadableSize(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxImagePixels / height;
}

/// The most bytes that one byte of deflated data becomes: a length and a distance of one bit each stand for
/// 258 bytes.
constexpr qint64 mostDeflateExpansion = 1032;
/// For methods whose expansion has no useful bound, such as arithmetic and range coders. Generous for any
/// real picture, it still keeps a file of a few hundred bytes from claiming gigabytes.
constexpr qint64 mostUnknownExpansion = qint64(1) << 15;

/// Whether `stored` bytes, each of which becomes at most `mostExpansion`, can hold `needed` bytes. Neither is
/// negative.
constexpr bool canHold(qint64 stored, qint64 mostExpansion, qint64 needed)
{
    return needed / mostExpansion + (needed % mostExpansion != 0 ? 1 : 0) <= stored;
}
