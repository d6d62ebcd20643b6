/*
 * Hosts the framed, persistent edge options with their buttons in a sub-window, starts them
 * disabled, and passes on their answer about whether vector edges can be shown.
 */
#include "panels/ImageEdgeFinder.h"

#include "panels/EdgeDetectionOptions.h"
#include "panels/PanelParts.h"

ImageEdgeFinder::ImageEdgeFinder(QWidget* parent, QWidget* menuOwner, const QString& shortcut)
    : WkSubWindow("Edge Finding", edgeFindingTitle(), menuOwner, shortcut, parent),
      options_(new EdgeDetectionOptions(/*persistent*/ true, /*applyAtOnce*/ false, /*framed*/ true))
{
    setWidget(options_);
    options_->setEnabled(false);
}

bool ImageEdgeFinder::canShowVectorEdges() const
{
    return options_->canShowVectorEdges();
}
