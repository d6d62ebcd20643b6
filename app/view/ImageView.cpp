/*
 * Puts several tabs over one shared canvas and passes zoom and scroll requests on to it. A switch
 * by action, click or code goes through the tab bar, whose change signal leads to
 * `currentTabChanged`; that turns the page, checks the action and tells listeners. Position in
 * `tabs_` doubles as tab bar index, so both must grow together and in the same order.
 */
#include "view/ImageView.h"

#include "support/HelpLinks.h"
#include "view/IVTabWidget.h"
#include "view/OvWorkspace.h"
#include "view/TabFilter.h"

#include <QActionGroup>

#include <algorithm>

ImageView::ImageView(QWidget* parent)
    : QWidget(parent), tabWidget_(new IVTabWidget(this)), actionGroup_(new QActionGroup(this))
{
    // Both connections come before the first tab, because adding that tab already makes it current
    // and sends the change through them.
    connect(tabWidget_->tabBar(), &QTabBar::currentChanged, this, &ImageView::currentTabChanged);
    connect(this, &ImageView::switchToTab, tabWidget_->pages(), &QStackedWidget::setCurrentIndex);

    // Must exist before the built-in tabs are added, since it is the page of all three.
    workspace_ = new OvWorkspace(this);
    connect(workspace_, &OvWorkspace::sayDisplayedRectChanged, this, &ImageView::sayViewportRectChanged);
    addBuiltInTabs();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(tabWidget_);
    setFocusProxy(workspace_);

    // Source, added first, is current by now, so this moves on to Workspace at index 1. Whoever
    // creates the view cannot have connected to its signals yet and has to ask `currentViewTab`
    // for the starting tab.
    ensureViewTab(ViewTab::Workspace, ViewTab::Workspace);
    TabFilter::installOn(this);
}

void ImageView::addBuiltInTabs()
{
    const QString help =
        tr("<p>View your image in one of three ways:</p><ul>"
           "<li><b>Source</b> (1): The Source view shows the original image.</li>"
           "<li><b>Workspace</b> (2): The Workspace view is where you create the cut-out masks.</li>"
           "<li><b>Cut-out</b> (3): The Cut-out view shows the cut-out image.</li></ul>"
           "<p>Cut-out view is only updated when you click the <b>Create Cut-out</b> button on the "
           "<b>Tool Palette</b> or when you create a <b>Preview Cut-out</b>.</p>"
           "<p><b><i>Consider: </i></b>Using the 1,2,3 shortcut keys to toggle between these views.</p>") +
        learnMoreParagraph(HelpPage::ProjectWindow);

    // The order of these three calls decides the shortcut keys, which the help text above names as
    // 1, 2 and 3.
    sourceAction_ = addViewTab(workspace_, tr("&Source"), tr("<p><b>Image View&mdash;Source</b></p>") + help,
                               tr("Show original image"), ViewTab::Source);
    workspaceAction_ =
        addViewTab(workspace_, tr("&Workspace"), tr("<p><b>Image View&mdash;Workspace</b></p>") + help,
                   tr("Show working image where masks are applied"), ViewTab::Workspace);
    cutoutAction_ =
        addViewTab(workspace_, tr("&Cut-out"), tr("<p><b>Image View&mdash;Cut-out</b></p>") + help,
                   tr("Show cut-out image"), ViewTab::Cutout);
}

WkAction* ImageView::addViewTab(QWidget* page, const QString& label, const QString& whatsThis,
                                const QString& toolTip, ViewTab tab)
{
    QStackedWidget* pages = tabWidget_->pages();
    // A page enters the stack once. The first built-in tab adds the canvas as page 0, and the
    // other two find it there and share that index.
    const int pageIndex = pages->indexOf(page) < 0 ? pages->addWidget(page) : pages->indexOf(page);
    WkAction* action = makeSwitchAction(label, whatsThis, toolTip);
    tabs_.push_back(
        {tab, pageIndex, action}); // First, since the tab bar announces its first tab as it gets it.

    QTabBar* tabBar = tabWidget_->tabBar();
    // The tab shows "Source" for "&Source", while the action keeps the mnemonic.
    const int index = tabBar->addTab(QString(label).remove('&'));
    tabBar->setTabWhatsThis(index, whatsThis);
    tabBar->setTabToolTip(index, toolTip);
    // The index is captured by value, so it stays right only as long as tabs are appended and
    // never moved or removed.
    connect(action, &QAction::triggered, tabBar, [tabBar, index] { tabBar->setCurrentIndex(index); });

    emit addTabAction(action);
    return action;
}

WkAction* ImageView::makeSwitchAction(const QString& label, const QString& whatsThis, const QString& toolTip)
{
    auto* action = new WkAction(label, actionGroup_);
    action->setToolTip(toolTip);
    // Counts the records so far, so this has to run before the new tab's record is stored: with
    // one record present, the key is 2.
    action->setShortcutAndTip(QString::number(tabs_.size() + 1));
    action->setWhatsThis(whatsThis);
    action->setCheckable(true);
    return action;
}

ViewTab ImageView::currentViewTab() const
{
    const int index = tabWidget_->tabBar()->currentIndex();
    // The tab bar's index is -1 while it has no tabs; Workspace then stands in.
    return index < 0 ? ViewTab::Workspace : tabs_[index].tab;
}

void ImageView::ensureViewTab(ViewTabs allowed, ViewTab wanted)
{
    const auto record = std::ranges::find(tabs_, wanted, &TabRecord::tab);
    // A wanted tab that was never added leaves the current one in place.
    if (!isCurrentViewTabIn(allowed) && record != tabs_.end())
        tabWidget_->tabBar()->setCurrentIndex(static_cast<int>(record - tabs_.begin()));
}

void ImageView::currentTabChanged(int index)
{
    emit switchToTab(tabs_[index].pageIndex);
    // Checking an action by code does not emit `triggered`, so this does not lead back to the tab
    // bar.
    tabs_[index].switchAction->setChecked(true);
    // Comes last, so that listeners find the page and the checked action already up to date.
    emit viewTabChanged(currentViewTab());
}

double ImageView::zoom() const
{
    return workspace_->zoomFactor();
}

void ImageView::fitImageOnScreenSlot()
{
    workspace_->fitImageOnScreen();
}

void ImageView::minCheckedMoveImageViewportToSlot(const ImageRectF& rect)
{
    workspace_->minCheckedMoveImageViewportTo(rect);
}

void ImageView::moveImageViewportToSlot(const ImageRectF& rect)
{
    workspace_->moveImageViewportTo(rect);
}

void ImageView::panImageViewportSlot(QPoint screenDelta)
{
    workspace_->panImageViewport(screenDelta);
}

void ImageView::centreViewportOnSlot(QPoint imagePoint)
{
    workspace_->centreViewportOn(imagePoint);
}

void ImageView::zoomInSlot()
{
    workspace_->zoomKeepingCentre(ZoomInStep, ZoomMode::Relative);
}

void ImageView::zoomOutSlot()
{
    workspace_->zoomKeepingCentre(ZoomOutStep, ZoomMode::Relative);
}

void ImageView::zoomToSlot(qreal factor)
{
    workspace_->zoomKeepingCentre(factor, ZoomMode::Absolute);
}

void ImageView::zoomTo100PercentSlot()
{
    // By the measure of `zoom()`, 1.0 is one screen pixel to an image pixel.
    zoomToSlot(1.0);
}
