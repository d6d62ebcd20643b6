#pragma once

#include "support/Geometry.h"
#include "support/ViewTab.h"
#include "widgets/WkAction.h"

#include <QWidget>

#include <vector>

class IVTabWidget;
class OvWorkspace;
class QActionGroup;

/// The main window's view of the image: the Source, Workspace and Cut-out tabs above the one scrolling
/// canvas. Whoever wants a tab, a zoom or a scroll asks here. It starts in the Workspace tab.
class ImageView : public QWidget {
    Q_OBJECT

public:
    using ViewTab = ::ViewTab;
    using ViewTabs = ::ViewTabs;

    explicit ImageView(QWidget* parent = nullptr);

    ViewTab currentViewTab() const;
    bool isCurrentViewTabIn(ViewTabs tabs) const { return tabs.testFlag(currentViewTab()); }

    /// Shows the `wanted` tab unless the current one is among the `allowed`.
    void ensureViewTab(ViewTabs allowed, ViewTab wanted);

    /// Appends a tab, which may share its page with others, and returns the action that switches to it.
    WkAction* addViewTab(QWidget* page, const QString& label, const QString& whatsThis,
                         const QString& toolTip, ViewTab tab);

    /// The checkable switch actions, with the keys 1, 2 and 3. The keys work once the window holds the
    /// actions.
    WkAction* sourceAction() const { return sourceAction_; }
    WkAction* workspaceAction() const { return workspaceAction_; }
    WkAction* cutoutAction() const { return cutoutAction_; }

    /// Screen pixels to an image pixel.
    double zoom() const;

    QSize minimumSizeHint() const override { return {400, 300}; }

public slots:
    /// Each of these is the `OvWorkspace` operation of the same purpose.
    void fitImageOnScreenSlot();
    void minCheckedMoveImageViewportToSlot(const ImageRectF& rect);
    void moveImageViewportToSlot(const ImageRectF& rect);
    void panImageViewportSlot(QPoint screenDelta);
    void centreViewportOnSlot(QPoint imagePoint);
    void zoomInSlot();
    void zoomOutSlot();
    void zoomToSlot(qreal factor);
    void zoomTo100PercentSlot();

signals:
    /// The visible part of the image, all zero when the whole of it shows.
    void sayViewportRectChanged(const GRectF& visible, qreal zoom);
    void viewTabChanged(ViewTab tab);
    /// A context menu is about to be built for whatever is active after this signal.
    void activateArrowTargetAt(const ImagePointF& point);
    void zoomChanged(double zoom);
    /// The switch action of a tab that has just been added.
    void addTabAction(QAction* action);
    void switchToTab(int pageIndex);

private:
    struct TabRecord {
        ViewTab tab;
        int pageIndex;
        WkAction* switchAction;
    };

    void addBuiltInTabs();
    WkAction* makeSwitchAction(const QString& label, const QString& whatsThis, const QString& toolTip);
    void currentTabChanged(int index);

    IVTabWidget* tabWidget_;
    QActionGroup* actionGroup_;
    OvWorkspace* workspace_ = nullptr;
    WkAction* sourceAction_ = nullptr;
    WkAction* workspaceAction_ = nullptr;
    WkAction* cutoutAction_ = nullptr;
    std::vector<TabRecord> tabs_; ///< In the order of the tab bar.
};
