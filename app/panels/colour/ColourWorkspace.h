#pragma once

#include "document/overlay/ColourSpace.h"
#include "widgets/WkSubWindow.h"

#include <pellux.h>

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class ColourDisplay;
class ColourWorkspaceSelectTool;
class QAbstractButton;
class QAbstractSlider;
class WkRegion;
class WkTool;
namespace Ui {
class ColourWorkspace;
}

/// The "Color Workspace" panel. It plots the colours of the picture or of the active patch, has the colours
/// selected in the plot highlighted on the canvas, and gives the highlighted pixels a mask.
///
/// Picking a patch or the Color Sampler brings the panel up; hiding it puts the sampler away.
class ColourWorkspace : public WkSubWindow {
    Q_OBJECT

public:
    ColourWorkspace(QWidget* parent, QWidget* menuOwner, const QString& shortcut);
    ~ColourWorkspace() override;

    bool appliesDefaultGeometry() const override { return true; }
    ViewTabs shownInViewTabs() const override { return ViewTab::Workspace; }
    bool restoresVisibility() const override { return false; }

    QSize sizeHint() const override;

    ColourDisplay* display() const;

    /// Whether any colours are selected, and so whether the canvas has a highlight to show.
    bool hasColourSelection() const;
    /// Drops the selection, and with it the highlight.
    void unHighlight();

    /// Attaches the Color Sampler (not owned) in place of an earlier one. Null only detaches.
    void setSelectTool(ColourWorkspaceSelectTool* tool);
    ColourWorkspaceSelectTool* selectTool() const { return selectTool_; }
    /// Makes `slider` a twin of the panel's resolution slider.
    void linkColourBitsSlider(QAbstractSlider* slider);

public slots:
    /// The selection is drawn with the mask opacity.
    void opacityChanged(int);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void followDocument();
    void connectControls();
    void connectDisplay();
    void watchEdgeBands();

    void imageChanged();
    void regionChanged(WkRegion* patch);
    void updateVisibilitySlot();
    bool isSampler(const WkTool* tool) const;

    void modeChanged();
    void statusesViewedChanged();
    void chooseHorizontalAxis();
    void chooseVerticalAxis();
    /// Nothing when the menu is dismissed or the `current` channel is chosen again.
    std::optional<Nb::colour::channel> popUpChannelMenu(Nb::colour::channel current,
                                                        QAbstractButton& chooser);
    void setChannels(Nb::colour::channel horizontal, Nb::colour::channel vertical);

    /// Gives the highlighted pixels one of the four classes.
    void goTo(PxPixelStatus status);
    void updateReassignmentButtons();

    std::unique_ptr<Ui::ColourWorkspace> form_;
    QStringList axisNames_;
    ColourWorkspaceSelectTool* selectTool_ = nullptr;
    QPointer<WkTool> lastTool_;
    QPointer<WkRegion> lastPatch_;
    std::optional<int> lastReshapeCount_; ///< Tells a deleted patch from none.
    bool isBeingDismissed_ = false;
};
