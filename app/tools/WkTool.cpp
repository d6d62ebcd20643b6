/*
 * Switches the canvas from one tool to another and tracks the left mouse button for the tool in
 * use. `installSlot` triggers the tool's action, as a menu entry or shortcut does, and
 * `selectToolSlot` then uninstalls the old tool, makes the new one current, announces it, shows
 * its options and installs it. Signals from the model and the engine lead to `setEnabledSlot`,
 * which moves on to a fallback when the current tool is no longer allowed. The tools share the
 * variables below without a lock, so they belong to the GUI thread.
 */
#include "tools/WkTool.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "image/OvSourceImage.h"
#include "tools/ArrowTool.h"
#include "tools/NoTool.h"
#include "tools/ToolHost.h"
#include "tools/ToolOptions.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <utility>

namespace {

// Not owned. Null during a switch as well, so code that runs from `uninstall` must expect no
// current tool.
WkTool* current = nullptr;
QList<WkTool*> allTools;
// While true, `selectToolSlot` leaves out its request for a view tab.
bool keepsViewTab = false;

} // namespace

WkTool::WkTool(const ToolIdentity& identity, const ToolPlacement& placement)
    : name_(identity.name), displayName_(identity.displayName), optionsPanel_(placement.options)
{
    createAction(identity, placement);
    followDocument();
    allTools.append(this);
}

WkTool::~WkTool()
{
    // Leaves the list first, since installing the fallback may lead to `updateAllEnabled`, which
    // must not reach a tool that is half destroyed.
    allTools.removeOne(this);
    if (current == this) {
        current = nullptr; // What is left of this tool cannot be uninstalled.
        if (NoTool* fallback = NoTool::instance())
            fallback->installSlot();
    }
    // Both are guarded pointers. If another owner has deleted the object already, the pointer is
    // null and the delete does nothing.
    delete action_;
    delete optionsWidget_;
}

WkTool* WkTool::currentTool()
{
    return current;
}

ToolOptions* WkTool::toolOptions()
{
    static QPointer<ToolOptions> strip;
    if (!strip)
        strip = new ToolOptions;
    return strip;
}

QActionGroup* WkTool::actionGroup()
{
    static QPointer<QActionGroup> group;
    if (!group)
        group = new QActionGroup(QCoreApplication::instance());
    return group;
}

void WkTool::ensureUsableTool()
{
    if (current && !current->isAllowed())
        installFallbackTool();
}

void WkTool::installFallbackTool()
{
    if (ArrowTool* select = ArrowTool::instance(); select && select->isAllowed())
        select->installSlot();
    else if (NoTool* fallback = NoTool::instance())
        fallback->installSlot();
}

void WkTool::selectToolOrFallback(WkTool* tool)
{
    // The trigger runs `selectToolSlot` before `installSlot` returns, so the flag covers the whole
    // switch, fallback included. The rollback restores the former value, which keeps nested calls
    // correct.
    const QScopedValueRollback keeping(keepsViewTab, true);
    if (!tool || !tool->installSlot())
        installFallbackTool();
}

void WkTool::updateAllEnabled()
{
    for (WkTool* tool : std::as_const(allTools))
        tool->setEnabledSlot();
}

QFrame* WkTool::newVerticalLine(QFrame::Shadow shadow)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(shadow);
    return line;
}

QWidget* WkTool::optionsWidget() const
{
    return optionsWidget_ ? optionsWidget_.data() : emptyOptionsWidget();
}

bool WkTool::isUsableInCurrentView() const
{
    return allowedViewTabs().testFlag(ToolHost::current().currentViewTab());
}

void WkTool::trackMouseButton(const QMouseEvent* event)
{
    // A move event carries no single button, so the set of held buttons is read instead. Press,
    // move, release runs Pressed, Dragging, Up and leaves Dragging as the previous state; a plain
    // click leaves Pressed there. A move after a reset stays Up even with the button held, so a
    // cancelled drag does not come back to life.
    if (event->type() == QEvent::MouseMove) {
        if (event->buttons().testFlag(Qt::LeftButton) && buttonState_ != ButtonState::Up)
            setButtonState(ButtonState::Dragging);
    } else if (event->button() == Qt::LeftButton) {
        setButtonState(event->type() == QEvent::MouseButtonRelease ? ButtonState::Up : ButtonState::Pressed);
    }
}

void WkTool::interruptDrag()
{
    if (buttonState_ == ButtonState::Up)
        return;
    // The state is reset before the hook runs, so a nested call finds the button up and returns at
    // once.
    resetButtonState();
    dragInterrupted();
    announceCursor();
}

void WkTool::ensureViewTab()
{
    ToolHost::current().ensureViewTab(allowedViewTabs(), preferredViewTab());
}

void WkTool::toolEscapeEvent()
{
    resetButtonState();
    WkModel* model = WkModel::theModel();
    // Each call undoes one layer only: with a preview and an active patch, the first Escape clears
    // the preview and the second deactivates the patch.
    if (model->testRenderRect())
        model->clearTestRenderRect();
    else if (model->activeRegion())
        model->setActiveRegion(nullptr);
    else if (model->activeForcedEdge())
        model->setActiveForcedEdge(nullptr);
    else if (ArrowTool* select = ArrowTool::instance())
        select->installSlot();
    else if (NoTool* fallback = NoTool::instance())
        fallback->installSlot();
    else
        qDebug("WkTool:: toolEscapeEvent (): no appropriate tool to switch to.");
}

bool WkTool::isAllowed() const
{
    return isImageOpen();
}

bool WkTool::installSlot()
{
    if (!isAllowed()) {
        // This tool being refused does not disturb a current tool that is still allowed; only an
        // unusable one is replaced.
        ensureUsableTool();
        return false;
    }
    if (current != this) {
        action_->setEnabled(true); // It may lag behind, and a disabled action ignores the trigger.
        action_->trigger();
    }
    return true;
}

void WkTool::setEnabledSlot()
{
    action_->setEnabled(isAllowed());
    if (current == this && !action_->isEnabled()) {
        qDebug() << QString("Current Tool %1 is not allowed").arg(displayName_);
        installFallbackTool();
    }
}

bool WkTool::isImageOpen()
{
    return WkModel::theModel()->sourceImage() != nullptr;
}

bool WkTool::isOnImage(const ImagePointF& point)
{
    return WkModel::theModel()->imageRect().toRect().contains(pixelAt(point));
}

void WkTool::install(WkTool*)
{
    resetButtonState();
}

void WkTool::uninstall(WkTool*)
{
    // `interruptDrag` does nothing while the button is up, yet a gesture may live on between
    // clicks, so it is abandoned separately. The last reset also clears the previous button state,
    // which an early return leaves untouched.
    interruptDrag();
    abandonGesture();
    resetButtonState();
}

void WkTool::setHelpText(const QString& html)
{
    action_->setWhatsThis(html.isEmpty() ? html
                                         : QStringLiteral("<p><b>%1</b></p>").arg(displayName_) + html);
}

void WkTool::resetButtonState()
{
    buttonState_ = previousButtonState_ = ButtonState::Up;
}

void WkTool::announceCursor() const
{
    if (current != this)
        return;
    // Receivers get a pointer to a local, valid only while the signal is being delivered. They
    // must copy the cursor to keep it.
    const QCursor shown = cursor();
    emit WkModel::theModel()->cursorChanged(&shown);
}

void WkTool::launchPatch(WkRegion* patch, QObject* owned)
{
    // A patch that covers no pixel is removed at once.
    const QPointer<WkRegion> alive = patch;
    // Where the engine gets no thread to begin on it, it goes as it came, and leaves nothing to save.
    const PelluxThread::Action action(displayName_, [alive] {
        WkModel* model = WkModel::theModel();
        if (!alive || !model->hasArrowTarget(alive))
            return;
        // The count is taken before the removal, so that the commands submitted by the removal are
        // covered as well.
        PelluxThread* queue = PelluxThread::instance();
        const unsigned beforeRemoval = queue->numCmdsSubmitted();
        model->removeRegion(alive);
        queue->voidModificationsSince(beforeRemoval);
    });
    // Beginning the work may delete the patch or take it out of the model, hence both checks
    // before it is announced.
    patch->beginSubSession(owned);
    if (alive && WkModel::theModel()->hasArrowTarget(patch))
        emit userCreatedRegion(patch);
}

void WkTool::createAction(const ToolIdentity& identity, const ToolPlacement& placement)
{
    action_ = new WkAction(identity.icon, displayName_, placement.group ? placement.group : actionGroup());
    action_->setCheckable(true);
    // Called from the base constructor, where a virtual `isAllowed` would not yet reach the
    // derived tool's override.
    action_->setEnabled(isImageOpen());
    action_->setShortcutAndTip(identity.shortcut);
    setHelpText(identity.helpHtml);

    for (QWidget* site : {placement.menu, placement.toolBar}) {
        if (site)
            site->addAction(action_);
    }
    connect(action_, &QAction::triggered, this, &WkTool::selectToolSlot);
}

void WkTool::followDocument()
{
    const WkModel* model = WkModel::theModel();
    // The gesture belongs to the old image, so it is dropped before the tool is judged against the
    // new one.
    connect(model, &WkModel::tellImageChanged, this, [this] {
        resetButtonState();
        abandonGesture();
        setEnabledSlot();
    });
    connect(model, &WkModel::activeRegionChanged, this, &WkTool::setEnabledSlot);
    connect(model, &WkModel::smegChanged, this, &WkTool::setEnabledSlot);
    // A tool made before the engine exists never gets this connection and would miss its state
    // changes.
    if (const PelluxThread* engine = PelluxThread::instance())
        connect(engine, &PelluxThread::stateChanged, this, &WkTool::setEnabledSlot);
}

void WkTool::selectToolSlot()
{
    ToolHost& host = ToolHost::current();
    if (clearsHighlightOnSelect())
        host.clearColourHighlight();

    // No tool is current meanwhile, so that whatever uninstalling sets off cannot begin a second switch.
    WkTool* previous = std::exchange(current, nullptr);
    if (previous)
        previous->uninstall(this);

    current = this;
    // Listeners already see this tool as `currentTool`, but its `install` has not run yet.
    emit WkModel::theModel()->toolChanged(this);
    (optionsPanel_ ? optionsPanel_.data() : toolOptions())->showToolOptions(this);
    // `previous` is this tool itself when its action is triggered again, so a tool is then
    // uninstalled and installed afresh.
    install(previous);
    // Comes last because a change of tab makes the window call `updateAllEnabled`, which should
    // meet a fully installed tool.
    if (!keepsViewTab && !host.isToolHeldForSpaceBar())
        ensureViewTab();
}

void WkTool::setButtonState(ButtonState state)
{
    previousButtonState_ = std::exchange(buttonState_, state);
}
