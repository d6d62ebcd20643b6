/*
 * Drags out the rectangle of a new patch: the first dragging move starts the patch, the release
 * completes it or throws it away, and Escape drops it midway.
 */
#include "tools/RegionRectTool.h"

#include "tools/PatchToolHelp.h"

RegionRectTool::RegionRectTool(const ToolPlacement& placement)
    : OutlinedPatchTool(
          {"Rectangle Patch", tr("Rectangle Patch"), QIcon(":/images/tool_region_rect.png"), tr("R")},
          placement)
{
    setHelpText(patchToolHelp(
        tr("Rectangle Patch creates a rectangular patch in the image."),
        tr("<p>Manipulation of Rectangle Patches:</p><ul><li>To create, click and drag the tool over the "
           "area you want to be in the Patch (the rectangle does not have to be precise&mdash;you can adjust "
           "it later).</li><li>Click with the <b>Select Tool</b> to activate (the Patch will be "
           "highlighted).</li><li>To deactivate press <b>Esc</b>.</li><li>To delete, make it "
           "&lsquo;active&rsquo; and then press <b>Delete</b>.</li><li>To move to another position, place "
           "the pointer inside the box, click and drag.</li><li>To re-size, drag a "
           "corner.</li><li>Double-click to make it full screen.</li></ul>")));
}

void RegionRectTool::toolEscapeEvent()
{
    // With no patch in progress Escape keeps its general meaning; otherwise it only gives up the
    // unfinished patch.
    if (!patch()) {
        WkTool::toolEscapeEvent();
        return;
    }
    resetButtonState();
    discardPatch();
}

void RegionRectTool::finishRect(const ImagePointF& corner)
{
    ov::Rectangle* rectangle = currentRectangle();
    // A plain click comes here too, but has started no patch.
    if (!rectangle)
        return;
    rectangle->moveCornerTo(corner);
    // A drag from (10, 20) to (60, 20) has no height, so it encloses nothing and leaves no patch.
    if (rectangle->boundingRect().isEmpty())
        discardPatch();
    else
        completePatch();
}

ov::Rectangle* RegionRectTool::currentRectangle() const
{
    return patch() ? &patch()->rectangle() : nullptr;
}
