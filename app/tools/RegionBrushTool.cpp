/*
 * Turns one painted stroke into a patch, with nothing to configure: the options page is an empty
 * widget. The finished stroke arrives at submitStroke(), which makes the patch from its brushing,
 * registers it and launches it together with the stroke.
 */
#include "tools/RegionBrushTool.h"

#include "document/BrushRegion.h"
#include "document/shapes/WkBrushing.h"
#include "support/OvAppPrefsStore.h"
#include "tools/PatchToolHelp.h"

#include <QWidget>

RegionBrushTool::RegionBrushTool(const ToolPlacement& placement)
    : BrushingTool({"Patch Brush", tr("Patch Brush"), QIcon(":/images/tool_region_exact.png"), tr("U")},
                   placement)
{
    setHelpText(patchToolHelp(
        tr("Patch Brush creates an unconstrained Patch by &lsquo;painting&rsquo; an area in the image."),
        tr("<p>Manipulation of Brushed Patches:</p><ul><li>To create, simply paint over the pixels you want "
           "to be in the Patch.</li><li>Click with the <b>Select Tool</b> to activate (the Patch will be "
           "highlighted).</li><li>To deactivate press <b>Esc</b>.</li><li>To delete, make it "
           "&lsquo;active&rsquo; and then press <b>Delete</b>.</li><li>Double-click to make it full "
           "screen.</li></ul><p><b><i>Note:</i></b> You cannot adjust the shape or move a Brushed Patch once "
           "it is created (unlike a Rectangular or Polygonal Patch).</p>")));
    setOptionsPage(new QWidget);
}

QColor RegionBrushTool::maskColour() const
{
    // Painting uses the user's colour for active outlines, not one of the mask colours that
    // SelectTool uses.
    return userColour(UserColour::ActiveOutline);
}

void RegionBrushTool::submitStroke(std::unique_ptr<WkBrushing> stroke)
{
    // Reads the stroke while the unique_ptr still holds it; after release() below, that pointer is
    // null.
    auto* patch = new BrushRegion(stroke->brushing());
    patch->registerWithModel();
    // The stroke stays on the canvas until the engine has traced the patch's outline.
    launchPatch(patch, stroke.release());
}
