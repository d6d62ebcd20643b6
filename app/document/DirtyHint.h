#pragma once

/// How far the canvas grows an area, in screen pixels, before it repaints it.
enum class DirtyHint {
    Exact,   ///< Not at all.
    Edit,    ///< By 2: the lines of a shape that is being drawn.
    Outline, ///< By 4.5: an outline with its handles.
};

/// Whether the canvas keeps the patch preview that it shows when it repaints an area.
enum class PatchPreviewWanted { Keep, Drop };
