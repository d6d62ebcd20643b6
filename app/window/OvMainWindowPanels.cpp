/*
 * Builds the window's status bar, panels, tools and palettes and wires them to the model and the
 * image view. The order matters: createStatusBar makes viewOptions_, which the resolution menu
 * reads; createDockWindows needs windowMenu_ from the menus; createTools needs the menus,
 * screenModes_, navigatorWindow_ and colourWorkspace_. After that the parts talk through signals,
 * with the navigator panel as the route for zooming in and out by steps, and imageView_ telling
 * panels and tools of a change of tab.
 */
#include "window/OvMainWindow.h"

#include "document/PelluxThread.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "image/OvSourceImage.h"
#include "panels/BackgroundPicker.h"
#include "panels/ImageBlendingWindow.h"
#include "panels/ImageEdgeFinder.h"
#include "panels/NavigatorWindow.h"
#include "panels/RegionalProperties.h"
#include "panels/TipWindow.h"
#include "panels/ViewOptions.h"
#include "panels/colour/ColourWorkspace.h"
#include "panels/colour/ColourWorkspaceSelectTool.h"
#include "support/DistributorConfig.h"
#include "support/ProductStrings.h"
#include "tools/ToolBarPalette.h"
#include "tools/ToolCatalogue.h"
#include "tools/ToolOptions.h"
#include "view/ImageView.h"
#include "widgets/ToolPalette.h"
#include "widgets/ToolPaletteButton.h"
#include "window/EngineStatus.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

namespace {

constexpr int PaletteColumns = 2;
constexpr QSize ScreenModeIconSize(16, 16);

QList<QAction*> actionsOf(const std::array<WkTool*, 3>& tools)
{
    return {tools[0]->action(), tools[1]->action(), tools[2]->action()};
}

} // namespace

void OvMainWindow::createStatusBar()
{
    // Dereferences the engine thread and the cancel action, so both must exist by now.
    engineStatus_ = new EngineStatus(*engineThread_, *statusBar(), *actions_.cancel);

    viewOptions_ = new ViewOptions(nullptr);
    statusBar()->addPermanentWidget(viewOptions_);
    WkModel* model = WkModel::theModel();
    connect(viewOptions_, &ViewOptions::modified, model, &WkModel::signalDirtyImageSlot);
    connect(model, &WkModel::resolutionChanged, viewOptions_, &ViewOptions::syncResolutionSlot);
    // Copied before the two connections below are made, so the start value sets off neither.
    // Afterwards the action and viewOptions_ follow each other, and the circle ends because
    // setChecked emits toggled only when the state changes.
    actions_.showEdges->setChecked(viewOptions_->isShowVectorEdgesChecked());
    connect(actions_.showEdges, &QAction::toggled, viewOptions_, &ViewOptions::setShowVectorEdges);
    connect(viewOptions_, &ViewOptions::showVectorEdges, actions_.showEdges, &QAction::setChecked);
    // Off at the start; updateShowEdgesSlot enables both controls once there is an image with
    // edges to show.
    viewOptions_->setShowVectorEdgesEnabled(false);
    actions_.showEdges->setEnabled(false);
}

void OvMainWindow::createDockWindows()
{
    auto* tips = new TipWindow(this, windowMenu_, tr("Ctrl+T"));
    tips->setObjectName("tipWindow_");
    navigatorWindow_ = new NavigatorWindow(this, windowMenu_, tr("F6"));
    navigatorWindow_->setObjectName("navigatorWindow_");
    edgeFinder_ = new ImageEdgeFinder(this, windowMenu_, tr("F7"));
    edgeFinder_->setRemembersWidth(true);
    auto* edgeBlending = new ImageBlendingWindow(this, windowMenu_, tr("F8"));
    edgeBlending->setRemembersWidth(true);
    // Only these four go into the dock area. The colour workspace and the patch properties join
    // panels_ after the loop and float instead, while followViewTab still reaches all six.
    panels_ = {tips, navigatorWindow_, edgeFinder_, edgeBlending};
    for (WkSubWindow* panel : panels_)
        panel->setFakeDock(dockArea_);

    // The separator and the tool bar's entry go into the Window menu at this point, before the two
    // panels below are handed the same menu.
    createOptionsToolBar();

    colourWorkspace_ = new ColourWorkspace(this, windowMenu_, tr("C"));
    patchProperties_ = new RegionalProperties(this, windowMenu_, tr("F9"));
    for (WkSubWindow* panel : QList<WkSubWindow*>{colourWorkspace_, patchProperties_}) {
        panel->setFloating(true, true);
        connect(panel, &WkSubWindow::escapeKeyPressed, this, &OvMainWindow::escapeKeyPressedSlot);
        panels_ << panel;
    }
    connect(viewOptions_, &ViewOptions::opacityChanged, colourWorkspace_, &ColourWorkspace::opacityChanged);

    connectNavigator();
    showWelcomeTip();
}

void OvMainWindow::createOptionsToolBar()
{
    optionsToolBar_ = addToolBar(tr("Options"));
    // QMainWindow finds a tool bar in a saved state by its object name, so a new name would no
    // longer match a state saved before.
    optionsToolBar_->setObjectName("Options");
    optionsToolBar_->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    optionsToolBar_->addWidget(WkTool::toolOptions());
    windowMenu_->addSeparator();
    windowMenu_->addAction(optionsToolBar_->toggleViewAction());
}

void OvMainWindow::connectNavigator()
{
    const NavigatorWindow* panel = navigatorWindow_;
    const Navigator* thumbnail = navigatorWindow_->navigator();
    connect(WkModel::theModel(), &WkModel::tellImageChanged, thumbnail, &Navigator::updateImage);
    // The link runs both ways: a rectangle moved on the thumbnail moves the image view, and the
    // view's own viewport changes come back to the panel.
    connect(thumbnail, &Navigator::rectChanged, imageView_, &ImageView::moveImageViewportToSlot);
    connect(thumbnail, &Navigator::rectCenterChanged, imageView_, &ImageView::centreViewportOnSlot);
    connect(imageView_, &ImageView::sayViewportRectChanged, panel, &NavigatorWindow::setRectSlot);
    connect(panel, &NavigatorWindow::requestZoomTo, imageView_, &ImageView::zoomToSlot);

    // The zoom actions don't reach the image view directly. The panel takes the step, passes a
    // zoom request to the view and switches the actions on or off through its enabled signals.
    // connectTools wires the zoom tool the same way.
    connect(actions_.zoomIn, &QAction::triggered, panel, &NavigatorWindow::zoomInSlot);
    connect(actions_.zoomOut, &QAction::triggered, panel, &NavigatorWindow::zoomOutSlot);
    connect(panel, &NavigatorWindow::zoomInEnabled, actions_.zoomIn, &QAction::setEnabled);
    connect(panel, &NavigatorWindow::zoomOutEnabled, actions_.zoomOut, &QAction::setEnabled);
}

void OvMainWindow::createTools()
{
    tools_ = std::make_unique<ToolCatalogue>(ToolSites{
        .window = this,
        .imageMenu = imageMenu_,
        .brushMenu = brushMenu_,
        .patchMenu = patchMenu_,
        .viewMenu = viewMenu_,
        .makeColourSampler =
            [this](const ToolPlacement& placement) {
                // Reads colourWorkspace_ when the catalogue calls it, so createDockWindows must
                // have set it by then.
                return std::make_unique<ColourWorkspaceSelectTool>(placement, colourWorkspace_);
            },
    });
    createToolPalette();
    connectTools();
}

void OvMainWindow::connectTools()
{
    const ArrowTool* select = tools_->select;
    connect(imageView_, &ImageView::activateArrowTargetAt, select, &ArrowTool::activateArrowTargetAtSlot);
    connect(select, &ArrowTool::zoomToRectSignal, imageView_, &ImageView::moveImageViewportToSlot);
    connect(tools_->hand, &PanTool::tellPan, imageView_, &ImageView::panImageViewportSlot);

    const ZoomTool* zoom = tools_->zoom;
    connect(zoom, &ZoomTool::zoomToRectSignal, imageView_, &ImageView::minCheckedMoveImageViewportToSlot);
    connect(zoom, &ZoomTool::actualPixelsSignal, imageView_, &ImageView::zoomTo100PercentSlot);
    connect(zoom, &ZoomTool::fitScreenSignal, imageView_, &ImageView::fitImageOnScreenSlot);
    connect(zoom, &ZoomTool::zoomInSignal, navigatorWindow_, &NavigatorWindow::zoomInSlot);
    connect(zoom, &ZoomTool::zoomOutSignal, navigatorWindow_, &NavigatorWindow::zoomOutSlot);
    connect(navigatorWindow_, &NavigatorWindow::zoomInEnabled, zoom, &ZoomTool::zoomInEnabledSlot);
    connect(navigatorWindow_, &NavigatorWindow::zoomOutEnabled, zoom, &ZoomTool::zoomOutEnabledSlot);

    for (const WkTool* tool : tools_->patchTools)
        connect(tool, &WkTool::userCreatedRegion, this, &OvMainWindow::regionCreatedSlot);
}

void OvMainWindow::createToolPalette()
{
    ToolPalette* palette = toolPalette_ = new ToolPalette(PaletteColumns, this, windowMenu_, tr("F5"));
    const QString maker = ProductStrings::makerShortName;
    const QUrl homePage = DistributorConfig::instance().homePageAddress();
    // Without a home page the header gets just the maker's name and an empty address.
    palette->setHeader(":/images/haldor_logo.png", ":/images/haldor_logo_active.png",
                       homePage.isEmpty() ? maker : tr("Go To %1 Homepage").arg(maker), homePage.toString());

    const ToolCatalogue& tools = *tools_;
    // Keep and delete brushes alternate: keep 0, delete 0, keep 1, delete 1 and so on. One index
    // runs over both arrays, so they must have the same length.
    for (size_t reach = 0; reach < tools.keepBrushes.size(); ++reach) {
        palette->addToolButton(tools.keepBrushes[reach]->action());
        palette->addToolButton(tools.deleteBrushes[reach]->action());
    }
    for (const auto& group : {tools.eraseBrushes, tools.blendBrushes, tools.patchTools})
        palette->addActionGroupButton(actionsOf(group));
    for (const WkTool* tool : {tools.forcedEdge, tools.colourSampler, tools.preview, tools.clean})
        palette->addToolButton(tool->action());
    palette->addToolButton(tools.select->action());
    palette->addToolButtonWithDoubleClick(tools.hand->action(), actions_.fitOnScreen);
    palette->addToolButtonWithDoubleClick(tools.zoom->action(), actions_.actualPixels);

    palette->addSeparator();
    // The palette's picker is the start value of backgroundPicker_, until the user picks a brush
    // in another one.
    backgroundPicker_ = createBackgroundPicker();
    palette->addWidget(backgroundPicker_, 2, PaletteColumns);
    palette->addSeparator();

    palette->addToolButton(actions_.createCutout, 1, PaletteColumns);
    QAction* colours = colourWorkspace_->toggleViewAction();
    colours->setIcon(QIcon(":/images/palette.png"));
    colours->setIconVisibleInMenu(false);
    palette->addToolButton(colours, 1, PaletteColumns);
    palette->addWidget(createScreenModeButtons(), 1, PaletteColumns);
}

ToolBarPalette* OvMainWindow::createToolBarPalette()
{
    auto* bar = new ToolBarPalette(this);
    bar->setObjectName("ToolBarPalette");
    bar->setWindowTitle(tr("Tool Bar"));
    bar->setMovable(false);
    addToolBar(Qt::LeftToolBarArea, bar);
    connect(imageView_, &ImageView::viewTabChanged, bar, &ToolBarPalette::viewChanged);
    // viewTabChanged reports later changes only, so the bar is told the current tab by hand.
    bar->viewChanged(imageView_->currentViewTab());

    // Only the first tool of a group carries the caption, since std::exchange hands it over and
    // leaves an empty string behind. For Keep, keepBrushes[0] gets "Keep" and the others get an
    // empty caption.
    const auto addGroup = [bar](QString caption, const auto& group) {
        for (WkTool* tool : group)
            bar->addTool(tool, std::exchange(caption, {}));
    };
    const ToolCatalogue& tools = *tools_;
    addGroup(tr("View"), QList<WkTool*>{tools.hand, tools.zoom});
    addGroup(tr("Keep"), tools.keepBrushes);
    addGroup(tr("Delete"), tools.deleteBrushes);
    addGroup(tr("Blend"), tools.blendBrushes);
    addGroup(tr("Erase"), tools.eraseBrushes);
    addGroup(tr("Patch"), tools.patchTools);
    addGroup(tr("Refine"),
             QList<WkTool*>{tools.select, tools.forcedEdge, tools.colourSampler, tools.clean, tools.preview});

    // A tab's first enabled entry is triggered on arrival, which must never be Create Cut-out.
    const ViewTabs working = ViewTab::Workspace | ViewTab::Cutout;
    // A second picker beside the palette's. It becomes backgroundPicker_ only when its active
    // brush changes.
    BackgroundPicker* picker = createBackgroundPicker();
    picker->setFixedHeight(picker->sizeHint().height());
    bar->addWidget(picker, working, {}, true);
    bar->addAction(actions_.createCutout, working, {}, true);
    return bar;
}

BackgroundPicker* OvMainWindow::createBackgroundPicker()
{
    // Has no parent yet; the palette or bar that the caller adds it to has to take it over.
    auto* picker = new BackgroundPicker;
    connect(picker, &BackgroundPicker::activeBrushChanged, this, [this, picker] {
        // Several pickers can exist, and backgroundPicker_ is the one used last. It is set before
        // the dirty signal, so code that reads it in answer to that signal finds the new picker.
        backgroundPicker_ = picker;
        WkModel::theModel()->signalDirtyImageSlot();
    });
    return picker;
}

QWidget* OvMainWindow::createScreenModeButtons()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins({});
    layout->setSpacing(0);
    // The buttons show the very actions of the Screen Mode menu, so text, icon, check mark and
    // trigger agree in both. createScreenModeMenu must have run.
    for (QAction* mode : screenModes_->actions()) {
        auto* button = new ToolPaletteButton;
        button->setDefaultAction(mode);
        button->setAutoRaise(true);
        // Keeps a click from taking the keyboard focus away from the image.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(ScreenModeIconSize);
        layout->addWidget(button);
    }
    return row;
}

/// The panels hear of a new tab before the tools do.
void OvMainWindow::followViewTab()
{
    for (WkSubWindow* panel : panels_) {
        // Qt calls slots in the order they were connected, so this loop has to stay ahead of the
        // connection for the tools. A panel added to panels_ later isn't followed, and a second
        // call would connect everything twice.
        connect(imageView_, &ImageView::viewTabChanged, panel, &WkSubWindow::viewTabChangedSlot);
        panel->viewTabChangedSlot(imageView_->currentViewTab());
    }
    connect(imageView_, &ImageView::viewTabChanged, this, &WkTool::updateAllEnabled);
}

void OvMainWindow::showWelcomeTip()
{
    // Both values go to one arg() call, which fills the places in a single pass, so a "%2" inside
    // the display name would stay as it is.
    TipWindow::setTipHtml(
        tr("<p>Welcome to <b>%1</b>&mdash;%2.</p><p><b>How to use the Tip Window?</b></p><ul>"
           "<li>Rest the pointer on a tool, a panel or a menu entry to read about it here.</li>"
           "<li>Click <b>Learn More</b> in a tip to open its help page.</li></ul>")
            .arg(ProductStrings::displayName, Product::translatedDesc()));
}

void OvMainWindow::updateShowEdgesSlot()
{
    const WkModel& model = *WkModel::theModel();
    WkRegion* patch = model.activeRegion();
    // A patch with its own segmentation checked decides alone: if its panel can't show edges, the
    // option is off even when the edge finder could show some. Without such a patch the edge
    // finder decides, and without a source image the answer is no in either case.
    const bool ownEdges = patch && patch->segmentationStuff().isChecked();
    const bool canShow = model.sourceImage() &&
                         (ownEdges ? patchProperties_->canShowEdges() : edgeFinder_->canShowVectorEdges());
    viewOptions_->setShowVectorEdgesEnabled(canShow);
    actions_.showEdges->setEnabled(canShow);
}

// connectTools ties this to each patch tool. Once a patch is drawn, the select tool takes the
// drawing tool's place and both floating panels come up.
void OvMainWindow::regionCreatedSlot()
{
    patchProperties_->userShow();
    tools_->select->installSlot();
    colourWorkspace_->userShow();
}
