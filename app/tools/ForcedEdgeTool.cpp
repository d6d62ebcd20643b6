/*
 * Builds a ForcedEdge that stays a draft while its polygon is being drawn. startShape creates the
 * edge with the current feather width, and currentPolygon exposes its points. The shape ends
 * either in finishShape, which starts the edge's engine work and activates it, or in cancelShape,
 * which has the model remove it.
 */
#include "tools/ForcedEdgeTool.h"

#include "document/WkModel.h"
#include "support/HelpLinks.h"
#include "tools/FeatherWidthRow.h"
#include "tools/ToolOptions.h"

#include <utility>

ForcedEdgeTool::ForcedEdgeTool(const ToolPlacement& placement)
    : PolygonTool({"Forced Edge Tool", tr("Forced Edge Tool"), QIcon(":/images/tool_mark_edge.png"), tr("G")},
                  placement),
      widthRow_(new FeatherWidthRow(/*persistent=*/true))
{
    setHelpText(
        tr("<p>Use the Forced Edge Tool to add edges to an image.</p><p>You may find this necessary in cases "
           "where there is too little contrast between the part of the image you are cutting out and the "
           "background.</p><p>Control the width of blend of the Forced Edge using the feather "
           "adjustment.</p><p><b><i>Note:</i></b> This adjustment applies to <b><i>all</i></b> forced edges "
           "in the image.</p><p><b><i>Consider:</i></b> Think of the Forced Edge as an edge of &lsquo;last "
           "resort&rsquo;. It works like edges shown on the edge overlay&mdash;preventing masks made with "
           "the Local Brush from flooding through it. You should ensure the Forced Edge touches other edges "
           "so the flooding is contained.</p>") +
        learnMoreParagraph(HelpPage::ForcedEdgeTool));
    setOptionsWidget(newLeftAlignedPage(widthRow_));
}

int ForcedEdgeTool::featherWidth() const
{
    // The row sits in the options widget, so it can be deleted apart from the tool.
    return widthRow_ ? widthRow_->featherWidth() : FeatherWidthRow::DefaultWidth;
}

void ForcedEdgeTool::startShape(const ImagePointF& first)
{
    currentEdge_ = new ForcedEdge(first, featherWidth());
    currentEdge_->setDraft(true);
}

ov::Polygon* ForcedEdgeTool::currentPolygon() const
{
    return currentEdge_ ? &currentEdge_->polygon() : nullptr;
}

void ForcedEdgeTool::finishShape()
{
    // Needs a shape in progress, as currentPolygon() is null otherwise. A single vertex spans no
    // line, so such a shape is cancelled.
    if (currentPolygon()->vertices().size() < 2) {
        cancelShape();
        return;
    }
    // Cleared before activate(), so that nothing the activation sets off can still cancel the
    // finished edge.
    ForcedEdge* edge = std::exchange(currentEdge_, nullptr);
    edge->setDraft(false);
    edge->beginEngineWork();
    edge->activate();
}

void ForcedEdgeTool::cancelShape()
{
    // currentEdge_ is null before the removal starts, so currentPolygon() can't return an edge
    // that is being removed.
    WkModel::theModel()->removeForcedEdge(std::exchange(currentEdge_, nullptr));
}
