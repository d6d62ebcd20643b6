/*
 * Runs a panel that plots colours along two channel axes and turns a selection in the plot into a
 * mask. Model signals have the plot rebuilt and decide whether the panel is up, while the controls
 * set the plot's mode, channels, resolution and viewed classes. A selection travels from the
 * display to the status array; a bucket button later reads it back from there as an image and
 * submits it as a brushing command. Changing the picture, the mode or the channels drops the
 * selection, whereas a change of patch publishes it again.
 */
#include "panels/colour/ColourWorkspace.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/commands/PxCmdSelect.h"
#include "document/overlay/WkStatusArray.h"
#include "document/shapes/WkBrushing.h"
#include "image/OvSourceImage.h"
#include "panels/colour/AxisWidget.h"
#include "panels/colour/CWSMouseEventFilter.h"
#include "panels/colour/ColourDisplay.h"
#include "panels/colour/ColourWorkspaceForm.h"
#include "panels/colour/ColourWorkspaceSelectTool.h"
#include "support/OvAppPrefsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QHideEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSlider>

#include <utility>

using namespace Nb::colour;

namespace {

constexpr QSize comfortableSize(479, 295);

/// What the other axis shows once one axis has been given the `chosen` channel.
channel companionOf(channel chosen, channel other)
{
    if (arePlane(chosen, other))
        return other;
    // The pair was turned down, so the companion comes from the chosen channel's own family and
    // never equals the choice: hue gets lightness, lightness and saturation get hue, red gets
    // green, green and blue get red.
    if (isHlsChannel(chosen))
        return chosen == hue ? lightness : hue;
    return chosen == red ? green : red;
}

UserColour brushingColourOf(PxPixelStatus status)
{
    switch (status) {
    case PxStForeground:
        return UserColour::KeepMask;
    case PxStBackground:
        return UserColour::DeleteMask;
    case PxStComplex:
        return UserColour::BlendMask;
    default:
        // The bucket that clears masks ends up here, since PxStUnassigned has no case of its own.
        return UserColour::Outline;
    }
}

} // namespace

ColourWorkspace::ColourWorkspace(QWidget* parent, QWidget* menuOwner, const QString& shortcut)
    : WkSubWindow("Color Workspace", tr("Color Workspace"), menuOwner, shortcut, parent),
      form_(std::make_unique<Ui::ColourWorkspace>()), axisNames_{tr("Hue"), tr("Lightness"), tr("Saturation"),
                                                                 tr("Red"), tr("Green"),     tr("Blue")}
{
    auto* content = new QWidget;
    // This has to precede the steps below: display() and the connect functions read widget
    // pointers that are null until setupUi has run.
    form_->setupUi(content);
    setWidget(content);
    setResizable(true);
    form_->setHelpTexts(this);

    form_->horizontalAxis->setChannelNames(axisNames_);
    form_->verticalAxis->setChannelNames(axisNames_);
    setChannels(lightness, hue);
    // Called by hand because the signals that refresh the buckets are connected further down.
    updateReassignmentButtons();

    followDocument();
    connectControls();
    connectDisplay();
    watchEdgeBands();
}

// Defined here because the header only declares Ui::ColourWorkspace, and unique_ptr needs the
// complete type to delete it.
ColourWorkspace::~ColourWorkspace() = default;

void ColourWorkspace::followDocument()
{
    WkModel* model = WkModel::theModel();
    connect(model, &WkModel::tellImageChanged, this, &ColourWorkspace::imageChanged);
    connect(model, &WkModel::statusImageChanged, display(), &ColourDisplay::rebuildOnPaint);
    // A patch that has just been drawn becomes active without being announced as ready.
    connect(model, &WkModel::activeRegionChanged, this, &ColourWorkspace::regionChanged);
    // One patch can arrive through both signals; regionChanged ignores the repeat if the patch has
    // not been reshaped in between.
    connect(model, &WkModel::activeRegionReady, this, &ColourWorkspace::regionChanged);
    connect(model, &WkModel::activeRegionMaskMade, display(), &ColourDisplay::rebuildOnPaint);
    connect(model, &WkModel::activeRegionReady, this, &ColourWorkspace::updateVisibilitySlot);
    connect(model, &WkModel::toolChanged, this, &ColourWorkspace::updateVisibilitySlot);
    connect(model->statusArray(), &WkStatusArray::statusChanged, display(),
            &ColourDisplay::statusArrayChanged);

    // The canvas shows the highlight only while the panel is on screen.
    connect(this, &WkSubWindow::visibilityChanged, this, [this] {
        if (hasColourSelection())
            WkModel::theModel()->signalDirtyImageSlot();
    });
}

void ColourWorkspace::connectControls()
{
    for (const QAbstractButton* button : {form_->histogramMode, form_->colourMapMode})
        connect(button, &QAbstractButton::clicked, this, &ColourWorkspace::modeChanged);
    for (const auto& view : std::as_const(form_->viewButtons))
        connect(view.button, &QAbstractButton::clicked, this, &ColourWorkspace::statusesViewedChanged);
    // The bucket is captured by value, so the lambda does not depend on the loop variable.
    for (const auto& bucket : std::as_const(form_->buckets))
        connect(bucket.button, &QAbstractButton::clicked, this, [this, bucket] { goTo(bucket.status); });
    // Reacting to the press opens the menu while the mouse button is still down, which is why
    // popUpChannelMenu has to raise the chooser itself.
    connect(form_->horizontalAxisChooser, &QAbstractButton::pressed, this,
            &ColourWorkspace::chooseHorizontalAxis);
    connect(form_->verticalAxisChooser, &QAbstractButton::pressed, this,
            &ColourWorkspace::chooseVerticalAxis);
    connect(form_->colourBits, &QSlider::valueChanged, display(), &ColourDisplay::setColourBits);
}

void ColourWorkspace::connectDisplay()
{
    const WkStatusArray* statuses = WkModel::theModel()->statusArray();
    // Applies one overload selector to both classes, so that the display's signal and the status
    // array's slot have the same parameters. The array is connected first and therefore hears of a
    // new highlight before the buttons are refreshed.
    const auto publish = [&](auto overload) {
        const auto signal = overload(&ColourDisplay::highlightChanged);
        connect(display(), signal, statuses, overload(&WkStatusArray::highlightChanged));
        connect(display(), signal, this, &ColourWorkspace::updateReassignmentButtons);
    };
    publish(qOverload<const std::vector<bool>&, channel, PxPixelStatus>);
    publish(qOverload<QImage, channel, channel, PxPixelStatus>);
    connect(display(), &ColourDisplay::unHighlit, statuses, &WkStatusArray::unHighlight);
}

void ColourWorkspace::watchEdgeBands()
{
    auto* filter = new CWSMouseEventFilter(this);
    for (QWidget* watched : QList<QWidget*>{this, widget(), form_->verticalAxis, form_->horizontalAxis,
                                            form_->colourDisplayFrame}) {
        // Without tracking, a widget gets move events only while a mouse button is held. Moves go
        // to the widget under the pointer, so the panel and its inner widgets are watched
        // separately.
        watched->setMouseTracking(true);
        watched->installEventFilter(filter);
    }
}

QSize ColourWorkspace::sizeHint() const
{
    // Width and height are raised independently: a minimum of 520 by 200 gives 520 by 295.
    return minimumSizeHint().expandedTo(comfortableSize);
}

ColourDisplay* ColourWorkspace::display() const
{
    return form_->colourDisplay;
}

bool ColourWorkspace::hasColourSelection() const
{
    return !display()->isHighlightEmpty();
}

void ColourWorkspace::unHighlight()
{
    display()->unHighlight();
}

void ColourWorkspace::setSelectTool(ColourWorkspaceSelectTool* tool)
{
    // Cutting both directions first keeps an earlier tool from driving the display, and attaching
    // the same tool twice from doubling its connections. The pointer is a plain one, so a tool
    // must be detached before it is deleted.
    if (selectTool_) {
        selectTool_->disconnect(display());
        display()->disconnect(selectTool_);
    }
    selectTool_ = tool;
    if (tool) {
        connect(tool, &ColourWorkspaceSelectTool::colourPicked, display(), &ColourDisplay::colourPicked);
        connect(display(), &ColourDisplay::clickInColourDisplay, tool, &WkTool::installSlot);
    }
}

void ColourWorkspace::linkColourBitsSlider(QAbstractSlider* slider)
{
    QSlider* own = form_->colourBits;
    // Range and value are copied before connecting, so that clamping the twin cannot move the
    // panel's own slider. The two-way link does not loop, because setValue emits nothing for an
    // unchanged value.
    slider->setRange(own->minimum(), own->maximum());
    slider->setValue(own->value());
    connect(slider, &QAbstractSlider::valueChanged, own, &QAbstractSlider::setValue);
    connect(own, &QAbstractSlider::valueChanged, slider, &QAbstractSlider::setValue);
}

void ColourWorkspace::opacityChanged(int)
{
    display()->update();
}

void ColourWorkspace::imageChanged()
{
    display()->unHighlight();
    display()->rebuildOnPaint();
}

void ColourWorkspace::regionChanged(WkRegion* patch)
{
    const auto reshapeCount = patch ? std::optional(patch->reshapeCount()) : std::nullopt;
    // The pointer alone is not enough. When a patch with a reshape count of 3 is deleted,
    // lastPatch_ turns null by itself, so a following null patch compares equal; the count, 3
    // against none, still reveals the change.
    if (patch == lastPatch_ && reshapeCount == lastReshapeCount_)
        return;
    lastPatch_ = patch;
    lastReshapeCount_ = reshapeCount;
    display()->rebuildOnPaint();
    // The highlight covers the active patch alone, as a bucket does.
    if (hasColourSelection())
        display()->publishHighlightAgain();
}

bool ColourWorkspace::isSampler(const WkTool* tool) const
{
    // Without the null test, having no tool would match having no sampler attached.
    return tool && tool == selectTool_;
}

void ColourWorkspace::updateVisibilitySlot()
{
    WkTool* current = WkTool::currentTool();
    const WkTool* last = std::exchange(lastTool_, current);
    // A switch between two other tools leaves the panel as it is. The call goes on when the
    // sampler is picked or left, or when the tool is unchanged and a patch has become ready.
    if (current != last && !isSampler(current) && !isSampler(last))
        return;

    const bool followsPatches = !closedByUser() && !isBeingDismissed_;
    // The sampler shows the panel even after the user has closed it; an active patch does so only
    // if the user has not.
    setUserVisible(isSampler(current) || (followsPatches && WkModel::theModel()->activeRegion()));
}

void ColourWorkspace::hideEvent(QHideEvent* event)
{
    // A spontaneous event only means that the window was minimised.
    if (event->spontaneous() || !isSampler(WkTool::currentTool()) || !selectTool_->previousTool())
        return;
    // The change of tool must not bring back, for an active patch, a panel that the user is putting away.
    const QScopedValueRollback dismissal(isBeingDismissed_, !isUserVisible());
    WkTool::selectToolOrFallback(selectTool_->previousTool());
}

void ColourWorkspace::modeChanged()
{
    const auto mode = form_->histogramMode->isChecked() ? ColourMap::Mode::Histogram : ColourMap::Mode::Map;
    // Clicking the button that is already checked also emits clicked, and must not cost the user
    // the selection.
    if (mode == display()->mode())
        return;
    display()->setMode(mode);
    display()->unHighlight();
    form_->verticalAxis->update();
}

void ColourWorkspace::statusesViewedChanged()
{
    // The classes are combined as bits, and with no eye switched on the mask is 0.
    PxPixelStatus viewed = 0;
    for (const auto& [button, status] : std::as_const(form_->viewButtons)) {
        if (button->isChecked())
            viewed |= status;
    }
    display()->setStatusMask(viewed);
}

void ColourWorkspace::chooseHorizontalAxis()
{
    if (const auto chosen = popUpChannelMenu(display()->horizontalChannel(), *form_->horizontalAxisChooser))
        setChannels(*chosen, companionOf(*chosen, display()->verticalChannel()));
}

void ColourWorkspace::chooseVerticalAxis()
{
    // The channel picked here is kept as it is, and the horizontal one gives way if the two do not
    // go together.
    if (const auto chosen = popUpChannelMenu(display()->verticalChannel(), *form_->verticalAxisChooser))
        setChannels(companionOf(*chosen, display()->horizontalChannel()), *chosen);
}

std::optional<channel> ColourWorkspace::popUpChannelMenu(channel current, QAbstractButton& chooser)
{
    QMenu menu(this);
    for (const QString& name : std::as_const(axisNames_))
        menu.addAction(name)->setCheckable(true);
    menu.actions().at(current)->setChecked(true);

    // A dismissed menu returns a null action, which is not in the list and gives -1.
    const qsizetype index =
        menu.actions().indexOf(menu.exec(chooser.mapToGlobal(chooser.rect().bottomLeft())));
    chooser.setDown(false); // The menu has taken the button's release.
    if (index < 0 || index == current)
        return std::nullopt;
    // The position in the menu is the channel's value: the fourth entry, Red, has index 3. The
    // constructor must therefore list axisNames_ in the order of the enum.
    return static_cast<channel>(index);
}

void ColourWorkspace::setChannels(channel horizontal, channel vertical)
{
    display()->setChannels(horizontal, vertical);
    form_->horizontalAxis->setChannel(horizontal);
    form_->verticalAxis->setChannel(vertical);
    // The selection was made along the old axes and would mean other colours on the new ones.
    display()->unHighlight();
}

void ColourWorkspace::goTo(PxPixelStatus status)
{
    WkModel* model = WkModel::theModel();
    WkStatusArray& statuses = *model->statusArray();
    // The checks and the image below need the finished highlight, so this wait must come first.
    statuses.waitForHighlight();
    // A selection may match no pixel, and an empty stroke would still be an undo step.
    if (!model->sourceImage() || !statuses.hasHighlight())
        return;

    auto* stroke = new WkBrushing(userColour(brushingColourOf(status)));
    // The mask is brought to the size of the working image. It is a separate image, so dropping
    // the highlight at the end does not take it from the stroke.
    stroke->brushing().setMask(statuses.highlightImage().scaled(model->workingSize()));
    // The checkbox asks for automatic blending, while the command takes the opposite flag.
    const bool noAutoComplex = !form_->autoBlend->isChecked();
    PelluxThread::instance()->submit(
        new PxCmdSelect(model, stroke, PxStClasses, status, PxSelectExact, noAutoComplex));
    display()->unHighlight();
}

void ColourWorkspace::updateReassignmentButtons()
{
    for (const auto& bucket : std::as_const(form_->buckets))
        bucket.button->setEnabled(hasColourSelection());
}
