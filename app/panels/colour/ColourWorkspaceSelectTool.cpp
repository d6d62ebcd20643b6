/*
 * Turns a left click on the picture into a signal with the model's colour at that point and the
 * modifier keys held. The constructor registers the tool with its workspace and the destructor
 * takes that back, while the options slider is linked to the same workspace. Each use of the
 * workspace is guarded, since the pointer may be null from the start and turns null when the
 * workspace is destroyed first.
 */
#include "panels/colour/ColourWorkspaceSelectTool.h"

#include "document/WkModel.h"
#include "panels/colour/ColourWorkspace.h"
#include "support/HelpLinks.h"
#include "tools/ToolCursors.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>

ColourWorkspaceSelectTool::ColourWorkspaceSelectTool(const ToolPlacement& placement,
                                                     ColourWorkspace* workspace)
    : WkTool({"Color Sampler", tr("Color Sampler"), QIcon(":/images/pipette-box-icon.png"), tr("S")},
             placement),
      workspace_(workspace), cursor_(toolCursor(ToolCursor::Pipette))
{
    if (workspace_)
        workspace_->setSelectTool(this);
    setOptionsWidget(buildOptionsWidget());
    setHelpText(tr("<p>Use the Color Sampler to select colors <b><i>from the image </i></b>(either the whole"
                   " image or from a Patch) using the &lsquo;eye-dropper&rsquo; and to see those selections "
                   "appear highlighted in the Color Workspace.</p><ul><li>Hold down Shift to add to "
                   "selections.</li><li>Hold down Alt to remove from "
                   "selections</li></ul><p><b><i>Note</i></b>: This slider is the same as the Color "
                   "Workspace Resolution slider&mdash;both are synchronized, they move "
                   "together.</p><p><b><i>Consider:</i></b> For very fine selections consider moving the "
                   "<b>Resolution</b> slider in the Tool Options to &lsquo;Fine&rsquo;.</p>") +
                learnMoreParagraph(HelpPage::ColourWorkspace));
}

ColourWorkspaceSelectTool::~ColourWorkspaceSelectTool()
{
    // A tool that has been replaced in the workspace leaves the newer registration alone.
    if (workspace_ && workspace_->selectTool() == this)
        workspace_->setSelectTool(nullptr);
}

QWidget* ColourWorkspaceSelectTool::buildOptionsWidget()
{
    auto* slider = new QSlider(Qt::Horizontal);
    // Without a workspace the slider is still built and shown, but nothing is linked to it here.
    if (workspace_)
        workspace_->linkColourBitsSlider(slider);

    auto* page = new QWidget;
    // The layout makes the slider and the labels children of the page, so they are deleted with
    // it.
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins({});
    row->addWidget(new QLabel(tr("Resolution: ")));
    row->addWidget(new QLabel(tr("Coarse  ")));
    row->addWidget(slider);
    row->addWidget(new QLabel(tr("   Fine")));
    row->addStretch(1);
    return page;
}

void ColourWorkspaceSelectTool::toolMousePressEvent(QMouseEvent* event, const ImagePointF& point)
{
    // The position is tested first, so the model is asked only for points on the image. Shift and
    // Alt are not interpreted here but travel with the signal.
    if (event->button() == Qt::LeftButton && isOnImage(point))
        emit colourPicked(WkModel::theModel()->colourAt(point), event->modifiers());
}

void ColourWorkspaceSelectTool::toolEscapeEvent()
{
    if (workspace_ && workspace_->hasColourSelection())
        workspace_->unHighlight();
    else
        WkTool::toolEscapeEvent();
}

// If tool A is followed by the sampler twice, the second call gets the sampler itself and
// previousTool_ stays A.
void ColourWorkspaceSelectTool::install(WkTool* previous)
{
    WkTool::install(previous);
    // Choosing the sampler twice must not lose the way back.
    if (previous != this)
        previousTool_ = previous;
}
