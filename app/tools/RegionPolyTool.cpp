/*
 * Supplies the polygon drawing with a patch to draw into, and decides at the double click whether
 * that patch is kept.
 */
#include "tools/RegionPolyTool.h"

#include "tools/PatchToolHelp.h"

#include <QDebug>

RegionPolyTool::RegionPolyTool(const ToolPlacement& placement)
    : OutlinedPatchTool(
          {"Polygon Patch", tr("Polygon Patch"), QIcon(":/images/tool_region_poly.png"), tr("P")}, placement)
{
    setHelpText(patchToolHelp(
        tr("Polygon Patch creates a polygonal patch in the image."),
        tr("<p>Manipulation of Polygon Patches:</p><ul><li>To create, click to start; continue clicking to "
           "set the corners to the polygon; close the polygon by double-clicking (the polygon does not have "
           "to be precise&mdash;you can adjust it later).</li><li>Click with the <b>Select Tool</b> to "
           "activate (the Patch will be highlighted).</li><li>To deactivate press <b>Esc</b>.</li><li>To "
           "delete, make sure it is &lsquo;active&rsquo; and then press <b>Delete</b>.</li><li>To move to "
           "another position, place the pointer inside the box, click and drag.</li><li>To change the shape "
           "of a Polygonal Patch, click and drag a corner.</li><li>Double-click to make it full "
           "screen.</li></ul>")));
}

ov::Polygon* RegionPolyTool::currentPolygon() const
{
    // The polygon lives in the patch, so it is gone as soon as the patch is.
    return patch() ? &patch()->polygon() : nullptr;
}

void RegionPolyTool::finishShape()
{
    // Expects a polygon to exist, with repeated vertices culled. A double click on a single spot
    // leaves one vertex, and two corners make only a line, so both are discarded; a triangle is
    // the smallest patch kept.
    const qsizetype vertices = currentPolygon()->vertices().size();
    qDebug() << "Polygon vertices:" << vertices;
    if (vertices < 3)
        discardPatch();
    else
        completePatch();
}
