#pragma once

#include <QtGlobal>

/// No reader takes a picture of more pixels than this.
constexpr qint64 maxImagePixels = qint64(1) << 28;

/// Whether a picture of this size, as some header claims it, is neither empty nor beyond the limit.
constexpr bool isReadableSize(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxImagePixels / height;
}

/// Lets the toolkit's readers, those of its data streams included, allocate as much as the limit needs.
void raiseToolkitImageLimit();
