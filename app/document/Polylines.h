#pragma once

#include "document/shapes/ShapeHit.h"
#include "support/Geometry.h"

#include <pellux.h>

#include <QList>

class QPainter;

/// One edge line of the engine, in image coordinates.
struct HaldorPolyline {
    ImageRectF bounds;
    QList<ImagePointF> points;
};

/// The edges found in an image or a patch, or the outline traced from a mask.
struct PolylineSet {
    QList<HaldorPolyline> lines;
    ImageRectF bounds;
};

/// Replaces the set with the session's edge lines; a null session empties it. Call only between commands.
void buildPolylines(PolylineSet& set, const PxSession* session);

/// Draws the lines that meet `visible` with the painter's pen, without antialiasing.
void drawPolylines(const PolylineSet& set, QPainter& painter, const ImageRectF& visible);

/// An edge hit when `point` lies within a line's bounds and within `tolerance` of the box of one of its
/// segments. Every line counts as closed.
ShapeHit hitTestPolylines(const PolylineSet& set, const ImagePointF& point, double tolerance);
