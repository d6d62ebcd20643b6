/*
 * Shows the active patch's settings, or a placeholder when there is none. Signals from WkModel
 * drive the panel: a new active patch, or a change in the active patch's protection, goes through
 * load(), which refills every control from the patch. In the other direction, the protection box
 * writes to the active patch and the separate analysis box to the model's current segmentation
 * state. The blending and edge finding widgets are handed the patch's own option objects to work
 * on.
 */
#include "panels/RegionalProperties.h"

#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "panels/CommonBlendOptsWidget.h"
#include "panels/EdgeDetectionOptions.h"
#include "panels/PanelParts.h"
#include "panels/RegionBlendOptsWidget.h"
#include "support/HelpLinks.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// The values double as indexes into the stack, so the pages must be inserted in this order:
// inserting at 1 into an empty stack would put the page at 0.
enum Page { NoPatchPage, PatchPage };

constexpr int BlendingTabSpacing = 9;

} // namespace

RegionalProperties::RegionalProperties(QWidget* parent, QWidget* menuOwner, const QString& shortcut)
    : WkSubWindow("Patch Properties", tr("Patch Properties"), menuOwner, shortcut, parent)
{
    // The first page inserted becomes the current one, so the panel shows the placeholder until a
    // patch is announced.
    pages_ = new QStackedWidget;
    pages_->insertWidget(NoPatchPage, createNoPatchPage());
    pages_->insertWidget(PatchPage, createPatchPage());
    setWidget(pages_);
    setResizable(false);

    const WkModel* model = WkModel::theModel();
    connect(model, &WkModel::activeRegionChanged, this, &RegionalProperties::activeRegionChangedSlot);
    connect(model, &WkModel::protectionChanged, this, &RegionalProperties::protectionChangedSlot);
    connect(model, &WkModel::activeRegionReady, this, &RegionalProperties::updateVisibilitySlot);
}

QWidget* RegionalProperties::createNoPatchPage()
{
    auto* page = new QLabel(tr("No Active Patch"));
    page->setAlignment(Qt::AlignCenter);
    return page;
}

QWidget* RegionalProperties::createPatchPage()
{
    auto* tabs = new QTabWidget;
    tabs->addTab(createEdgeFindingTab(), edgeFindingTitle());
    tabs->addTab(createEdgeBlendingTab(), edgeBlendingTitle());

    protectBox_ = new QCheckBox(tr("Protect Patch"));
    setHelp(
        protectBox_, tr("Check to prevent mask(s) being changed in this Patch"),
        tr("<p><b>Protect Patch</b></p><p>Check the Protect Patch check box to prevent any further masking "
           "in "
           "that Patch. To edit a protected Patch uncheck the check box.</p><p><b><i>Consider:</i></b> "
           "Turning "
           "on Protect Patch once you are satisfied with masking inside a Patch. Otherwise masking "
           "<b>Local</b> "
           "and <b>Global</b> masks outside the Patch will affect your mask selections in the Patch.</p>") +
            learnMoreParagraph(HelpPage::Patches));
    // clicked ignores the setChecked call in load(), so showing a patch does not write its
    // protection back.
    connect(protectBox_, &QCheckBox::clicked, this, &RegionalProperties::protectionCheckBoxClickedSlot);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout;
    column->addWidget(tabs);
    column->addWidget(protectBox_);
    setGroupLayout(page, column);
    return page;
}

QWidget* RegionalProperties::createEdgeFindingTab()
{
    edgeOptions_ = new EdgeDetectionOptions(/*persistent*/ false, /*applyAtOnce*/ false, /*framed*/ true);
    edgeOptions_->setSegmentationStuff(
        nullptr); // On the image's options it would disable itself for a patch.

    separateAnalysisBox_ = new QGroupBox(tr("Analyze Patch Separately"));
    separateAnalysisBox_->setCheckable(true);
    setHelp(separateAnalysisBox_, tr("Modify Edge Finding settings for this Patch"),
            tr("<p><b>Analyze Patch Separately</b></p><p>Applies a separate set of <b>Edge Finding</b> "
               "settings to "
               "a Patch&mdash;rather than those for the whole image.</p>") +
                learnMoreParagraph(HelpPage::Patches));
    connect(separateAnalysisBox_, &QGroupBox::clicked, this,
            &RegionalProperties::regSmegCheckBoxStateChangedSlot);
    auto* inside = new QVBoxLayout;
    inside->addWidget(edgeOptions_);
    setGroupLayout(separateAnalysisBox_, inside);

    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    column->addWidget(separateAnalysisBox_);
    column->addStretch(1);
    return tab;
}

QWidget* RegionalProperties::createEdgeBlendingTab()
{
    commonBlending_ = new CommonBlendOptsWidget(/*persist*/ false, /*imageWide*/ false, /*selfLayout*/ true);
    connect(WkModel::theModel(), &WkModel::imageBlendRatioChanged, commonBlending_,
            &CommonBlendOptsWidget::imageBlendRatioChangedSlot);

    patchBlending_ = new RegionBlendOptsWidget;
    // The build step is virtual and cannot be reached from the base class constructor, so it is
    // started here, on the finished object.
    patchBlending_->buildAndLoad();
    // The complex methods and the standard controls sit in separate widgets; this link disables
    // the standard ones while a complex method is on.
    connect(patchBlending_, &RegionBlendOptsWidget::enableStandardBlending, commonBlending_,
            &CommonBlendOptsWidget::enableStandardBlendingSlot);

    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    column->setSpacing(BlendingTabSpacing);
    column->addWidget(commonBlending_);
    column->addWidget(patchBlending_);
    column->addStretch(1);
    return tab;
}

bool RegionalProperties::canShowEdges() const
{
    return edgeOptions_->canShowVectorEdges();
}

void RegionalProperties::resolutionChangedSlot(int oldRatio, int newRatio)
{
    edgeOptions_->resolutionChangedSlot(oldRatio, newRatio);
}

void RegionalProperties::load(WkRegion& patch)
{
    // Both widgets work on the same options object. The common one goes first because loading the
    // other emits enableStandardBlending, which then acts on controls that already show this
    // patch.
    commonBlending_->load(&patch.blendingStuff().options());
    patchBlending_->load(&patch.blendingStuff().options());
    edgeOptions_->setSegmentationStuff(&patch.segmentationStuff());
    separateAnalysisBox_->setChecked(patch.segmentationStuff().isChecked());
    protectBox_->setChecked(patch.isProtected());
}

void RegionalProperties::activeRegionChangedSlot(WkRegion* patch)
{
    pages_->setCurrentIndex(patch ? PatchPage : NoPatchPage);
    if (patch)
        load(*patch);
}

void RegionalProperties::protectionChangedSlot(WkRegion* patch)
{
    // The signal can concern a patch that is not active, and loading that one would show its
    // values in place of the active patch's.
    if (patch && patch->isActive())
        load(*patch);
}

void RegionalProperties::updateVisibilitySlot()
{
    // Both conditions must hold, so a panel that the user has closed stays closed when another
    // patch becomes active.
    setUserVisible(!closedByUser() && WkModel::theModel()->activeRegion());
}

void RegionalProperties::protectionCheckBoxClickedSlot(bool checked)
{
    // Without an active patch there is nothing to protect, and the click has no effect.
    if (WkRegion* patch = WkModel::theModel()->activeRegion())
        patch->setProtected(checked);
}

void RegionalProperties::regSmegCheckBoxStateChangedSlot()
{
    WkModel* model = WkModel::theModel();
    SegmentationStuff* state = model->currentSegmentationStuff();
    // The state changes first, so that the edge options and the listeners to ownSmegStatusChanged
    // find the new value when they read it.
    state->setChecked(separateAnalysisBox_->isChecked());
    edgeOptions_->setSegmentationStuff(state);
    emit model->ownSmegStatusChanged(state->owner());
    // Only switching on applies the panel's values. The dirty signal below follows in both cases,
    // since switching off changes which settings count as well.
    if (state->isChecked())
        edgeOptions_->applyValuesSlot();
    model->signalDirtyImageSlot();
}
