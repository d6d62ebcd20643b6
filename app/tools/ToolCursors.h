#pragma once

#include <QCursor>

/// The cursors that the tools draw from pictures of their own.
enum class ToolCursor {
    Polygon,
    PointingHand,
    OpenHand,
    GrabbingHand,
    ZoomIn,
    ZoomOut,
    ZoomUnavailable,
    Pipette
};

QCursor toolCursor(ToolCursor cursor);
