#pragma once

#include "widgets/WkSubWindow.h"

class CommonBlendOptsWidget;
class EdgeDetectionOptions;
class QCheckBox;
class QGroupBox;
class QStackedWidget;
class RegionBlendOptsWidget;
class WkRegion;

/// The "Patch Properties" panel: the active patch's protection, edge finding and blending.
class RegionalProperties : public WkSubWindow {
    Q_OBJECT

public:
    RegionalProperties(QWidget* parent, QWidget* menuOwner, const QString& shortcut);

    bool appliesDefaultGeometry() const override { return true; }
    ViewTabs shownInViewTabs() const override { return ViewTab::Workspace; }
    bool restoresVisibility() const override { return false; }

    /// Whether the active patch's own found edges are few enough to be drawn.
    bool canShowEdges() const;

    /// Rescales the patch's edge width. The panel follows the model's own changes without this.
    void resolutionChangedSlot(int oldRatio, int newRatio);

private:
    QWidget* createNoPatchPage();
    QWidget* createPatchPage();
    QWidget* createEdgeFindingTab();
    QWidget* createEdgeBlendingTab();
    void load(WkRegion& patch);

    void activeRegionChangedSlot(WkRegion* patch);
    void protectionChangedSlot(WkRegion* patch);
    void updateVisibilitySlot();
    void protectionCheckBoxClickedSlot(bool checked);
    void regSmegCheckBoxStateChangedSlot();

    EdgeDetectionOptions* edgeOptions_ = nullptr;
    CommonBlendOptsWidget* commonBlending_ = nullptr;
    RegionBlendOptsWidget* patchBlending_ = nullptr;
    QGroupBox* separateAnalysisBox_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QCheckBox* protectBox_ = nullptr;
};
