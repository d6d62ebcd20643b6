#pragma once

#include <pellux.h>

#include <QImage>

#include <array>

/// A copy of the engine's masks, with how many of its pixels hold each status.
struct StatusSnapshot {
    QImage image; ///< Format_Indexed8 without its colours; null where it found no room.
    std::array<qsizetype, 256> counts{};
    const PxImage* of = nullptr; ///< The engine's image that it copies.
};

/// Copies the whole of `engine` into a snapshot, into `room` where that is an image of its size that no one
/// else holds. Large maps are shared out among the processors. For any thread on which the engine's buffer
/// holds still, such as the worker within the command that wrote it: over a large picture the copy would
/// hold the window still.
StatusSnapshot takeStatusSnapshot(const PxImage& engine, QImage room = {});
