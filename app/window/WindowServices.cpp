/*
 * Lets other parts of the program reach the main window through four host interfaces. Calls are
 * handed on to the window, its members or static functions of the tools and panels. The services
 * are in use before the window is fully built, so several methods check a pointer first, while
 * others need the status bar, the image view or the panels to exist.
 */
#include "window/WindowServices.h"

#include "panels/RegionalProperties.h"
#include "panels/TipWindow.h"
#include "panels/ViewOptions.h"
#include "panels/colour/ColourWorkspace.h"
#include "tools/ArrowTool.h"
#include "tools/BrushingTool.h"
#include "tools/CleanTool.h"
#include "tools/TestRenderTool.h"
#include "view/ImageView.h"
#include "window/EngineStatus.h"
#include "window/EngineWait.h"

#include <QThread>

OvMainWindow::Services::Services(OvMainWindow& window) : window_(window)
{
    DocumentHost::install(this);
    FileHost::install(this);
    ToolHost::install(this);
    ViewHost::install(this);
}

OvMainWindow::Services::~Services()
{
    // Each install in the constructor has its counterpart here; a host left out would keep a
    // pointer to a destroyed object.
    DocumentHost::install(nullptr);
    FileHost::install(nullptr);
    ToolHost::install(nullptr);
    ViewHost::install(nullptr);
}

// Only the call that really disables the window notes the focus. In a second disabling call
// isEnabled() is already false, so the widget noted first is kept. On enabling, the window comes
// first, since a disabled widget refuses the focus.
void OvMainWindow::Services::setWindowEnabled(bool enabled)
{
    // A disabled window loses its focus widget, and with it the keys that the canvas filters.
    if (!enabled && window_.isEnabled())
        focusBeforeDisabling_ = window_.focusWidget();
    window_.setEnabled(enabled);
    if (enabled && focusBeforeDisabling_)
        focusBeforeDisabling_->setFocus();
}

int OvMainWindow::Services::brushSize() const
{
    return BrushingTool::brushSize();
}

void OvMainWindow::Services::setBrushSize(int size)
{
    BrushingTool::setBrushSize(size);
}

int OvMainWindow::Services::brushStrength() const
{
    return BrushingTool::brushStrength();
}

int OvMainWindow::Services::cleanStrength() const
{
    return CleanTool::strength();
}

void OvMainWindow::Services::setCleanStrength(int strength)
{
    CleanTool::setStrength(strength);
}

void OvMainWindow::Services::previewRegion(WkRegion* patch)
{
    TestRenderTool::previewRegion(patch);
}

void OvMainWindow::Services::finishDrag()
{
    ArrowTool::commitPendingEdits();
}

void OvMainWindow::Services::setTipHtml(const QString& html)
{
    TipWindow::setTipHtml(html);
}

void OvMainWindow::Services::setTipPlainText(const QString& text)
{
    TipWindow::setTipPlainText(text);
}

bool OvMainWindow::Services::isShowVectorEdgesChecked() const
{
    // viewOptions_ may not have been made yet; the answer is then false, and opacitySlider gives
    // null, which its callers must expect.
    return window_.viewOptions_ && window_.viewOptions_->isShowVectorEdgesChecked();
}

double OvMainWindow::Services::maskOpacity() const
{
    return ViewOptions::maskOpacity();
}

QAbstractSlider* OvMainWindow::Services::opacitySlider() const
{
    return window_.viewOptions_ ? window_.viewOptions_->opacitySlider() : nullptr;
}

bool OvMainWindow::Services::waitForEngine(const QString& purpose)
{
    // The window lends these services before it has an engine, and after.
    return !window_.engineThread_ || window_.waitForEngineToWrite(purpose);
}

void OvMainWindow::Services::beginWrite(const QString& what)
{
    // Notes how deeply event loops are nested as the write starts, for instance 1 in the main loop
    // and 2 inside a dialog's exec().
    window_.writeLoopLevel_ = QThread::currentThread()->loopLevel();
    window_.engineStatus_->showWrite(what);
    // repaint() draws at once, whereas update() would wait for the event loop, which may not run
    // during the write.
    window_.repaint();
}

void OvMainWindow::Services::showWriteProgress(int percent)
{
    window_.engineStatus_->showWriteProgress(percent);
}

void OvMainWindow::Services::endWrite()
{
    window_.engineStatus_->endWrite();
    window_.writeEnded();
}

void OvMainWindow::Services::reportMemoryShortage(const QString& operation, const QString& error)
{
    window_.reportMemoryShortage(operation, error);
}

ViewTab OvMainWindow::Services::currentViewTab() const
{
    return window_.imageView_->currentViewTab();
}

bool OvMainWindow::Services::isToolHeldForSpaceBar() const
{
    return !window_.toolBeforeSpaceBar_.isNull();
}

void OvMainWindow::Services::showActionTip(QAction* action)
{
    TipWindow::showActionTip(action);
}

void OvMainWindow::Services::clearColourHighlight()
{
    if (window_.colourWorkspace_)
        window_.colourWorkspace_->unHighlight();
}

bool OvMainWindow::Services::showsColourHighlight() const
{
    const ColourWorkspace* panel = window_.colourWorkspace_;
    return panel && panel->isVisible() && panel->hasColourSelection();
}

QList<QAction*> OvMainWindow::Services::imageActions() const
{
    // Actions that were ruled out stay in the list as null, since nothing removes them here.
    const WindowActions& actions = window_.actions_;
    return {actions.autoFill, actions.autoFillKeep, actions.autoFillDelete, actions.createCutout};
}

QAction* OvMainWindow::Services::patchPropertiesAction() const
{
    // Valid only after createDockWindows, as the panel isn't checked for null; the same goes for
    // colourWorkspaceAction.
    return window_.patchProperties_->toggleViewAction();
}

QAction* OvMainWindow::Services::colourWorkspaceAction() const
{
    return window_.colourWorkspace_->toggleViewAction();
}
