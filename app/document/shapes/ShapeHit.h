#pragma once

#include "support/Geometry.h"

class ArrowTarget;

/// What a hit test found, and the state of the drag that may follow. The default value is a miss.
struct ShapeHit {
    enum class Kind { Nothing, Vertex, Edge, Inside };

    Kind kind = Kind::Nothing;
    int index = 0;            ///< Which vertex, corner or polygon edge.
    ImagePointF point{};      ///< The point asked about.
    ImagePointF grabOffset{}; ///< From the grabbed vertex to the pointer; set when a drag starts.
    Qt::CursorShape cursorShape = Qt::BlankCursor;
    ArrowTarget* target = nullptr; ///< The shape's owner, which only the Select Tool knows.

    bool isHit() const { return kind != Kind::Nothing; }
};
