/*
 * Marks a rectangle in the model and queues a command that renders the cut-out there. Drags and
 * previewRect() send the rectangle in working-resolution pixels, while previewRegion() sends the
 * patch itself. The rectangle belongs to the model, not to the tool, so the static functions work
 * with another tool current. Both of them commit pending edits before they mark anything. Leaving
 * the tool clears the rectangle.
 */
#include "tools/TestRenderTool.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/shapes/Rectangle.h"
#include "support/HelpLinks.h"
#include "tools/ArrowTool.h"

namespace {

void showPreviewRect(const ImageRectF& rect)
{
    WkModel* model = WkModel::theModel();
    model->setTestRenderRect(rect.topLeft());
    model->testRenderRect()->moveCornerTo(rect.bottomRight());
}

// Takes the rectangle from the model, so one must have been set before.
void renderPreviewRect()
{
    WkModel* model = WkModel::theModel();
    const ImageRectF bounds = model->testRenderRect()->boundingRect();
    // An empty rectangle stays marked but queues no render.
    if (bounds.isEmpty())
        return;
    const QRectF workingPixels = coveringPixels(rectToWorkingResolution(bounds));
    model->askAgainForEdges();
    PelluxThread::instance()->submit(new PxCmdGenerateMask(model, &workingPixels));
}

} // namespace

TestRenderTool::TestRenderTool(const ToolPlacement& placement)
    : RectangleTool(
          {"Preview Cut-out", tr("Preview Cut-out"), QIcon(":/images/tool_mark_preview.png"), tr("T")},
          placement)
{
    setHelpText(tr("<p>Preview part of the image as it will appear when the final cut-out is "
                   "made.</p><p>Click and drag the tool over an area to preview. A test render (a "
                   "&lsquo;mini cut-out&rsquo;) will appear in place of the selection. Click on the image or "
                   "select a different tool to restore the mask view.</p><p>Using the <b>Preview Cut-out</b> "
                   "tool is a great way of testing and editing masks and edge blending as you go.</p>") +
                tr("<p>You can also right click a previously made <b>Patch</b> and select <b>Preview "
                   "Cut-out</b> and the area under the <b>Patch</b> will be cut-out.</p>") +
                learnMoreParagraph(HelpPage::MakingTheCutout));
}

void TestRenderTool::previewRegion(WkRegion* patch)
{
    WkModel* model = WkModel::theModel();
    // The patch may be gone once the pending edits are committed: the guarded pointer tells
    // whether it was destroyed, and hasArrowTarget() whether the model still has it.
    const QPointer<WkRegion> alive = patch;
    ArrowTool::commitPendingEdits();
    if (!alive || !model->hasArrowTarget(patch))
        return;

    const ImageRectF bounds = patch->shape()->boundingRect();
    showPreviewRect(bounds);
    // Emitted for an empty patch too, before the check below stops the render.
    emit model->patchPreviewAvailable(patch);
    if (bounds.isEmpty())
        return;
    qDebug("test render region");
    model->askAgainForEdges();
    PelluxThread::instance()->submit(new PxCmdGenerateMask(model, patch));
}

void TestRenderTool::previewRect(const ImageRectF& rect)
{
    ArrowTool::commitPendingEdits();
    showPreviewRect(rect);
    renderPreviewRect();
}

bool TestRenderTool::isAllowed() const
{
    return WkModel::theModel()->isReadyForCutout();
}

void TestRenderTool::uninstall(WkTool* next)
{
    WkModel::theModel()->clearTestRenderRect();
    RectangleTool::uninstall(next);
}

void TestRenderTool::startRect(const ImagePointF& corner)
{
    WkModel::theModel()->setTestRenderRect(corner);
}

void TestRenderTool::finishRect(const ImagePointF& corner)
{
    // Both tests are needed: the model may still hold the rectangle of an earlier preview when a
    // plain click is released, and a drag may have lost its rectangle.
    if (!wasDragged() || !currentRectangle())
        return;
    currentRectangle()->moveCornerTo(corner);
    renderPreviewRect();
}

ov::Rectangle* TestRenderTool::currentRectangle() const
{
    return WkModel::theModel()->testRenderRect();
}
