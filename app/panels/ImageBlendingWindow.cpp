/*
 * Fills a sub-window with a blending options widget that is asked to persist, cover the whole
 * image and lay itself out.
 */
#include "panels/ImageBlendingWindow.h"

#include "panels/CommonBlendOptsWidget.h"
#include "panels/PanelParts.h"

ImageBlendingWindow::ImageBlendingWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut)
    : WkSubWindow("Edge Blending", edgeBlendingTitle(), menuOwner, shortcut, parent)
{
    setWidget(new CommonBlendOptsWidget(/*persist*/ true, /*imageWide*/ true, /*selfLayout*/ true));
}
