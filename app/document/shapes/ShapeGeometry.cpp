/*
 * Emits the model's rectDirty signal; announceDirtyArea drops flat rectangles, so a straight
 * line's bounds must go through announceDirty.
 */
#include "document/shapes/ShapeGeometry.h"

#include "document/WkModel.h"

void announceDirty(const ImageRectF& rect, DirtyHint hint)
{
    emit WkModel::theModel()->rectDirty(rect, hint, PatchPreviewWanted::Keep);
}

void announceDirtyArea(const ImageRectF& rect, DirtyHint hint)
{
    if (!rect.isEmpty())
        announceDirty(rect, hint);
}
