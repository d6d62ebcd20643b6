/*
 * Drives the image's edge panel and the patch panel through their controls and compares what they
 * show with the values held by the model. Moving a control changes a current value; Apply turns it
 * into the applied value and runs an analysis through the command queue. Tests therefore wait
 * until the queue is idle before they read results, and count submitted commands to tell what
 * becomes part of the document. Later tests carry the values through closing, new resolutions,
 * reloaded projects and changes of the active patch.
 */
#include "PanelsFixture.h"
#include "panels/EdgeDetectionOptions.h"

#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>

using namespace controls;

namespace {

// These are prefixes: the group titles go on with the current value, and controls::find compares
// with startsWith.
const QString Count = "Number of Edges";
const QString Width = "Edge Width Threshold";
const QString Separately = "Analyze Patch Separately";

class EdgeFindingPanels : public PanelsFixture {
protected:
    static EDOs& imageValues() { return model().imageSegmentationStuff()->edos(); }

    // The names come back in the fixed order Defaults, Revert, Apply, so expected lists must keep
    // that order. A panel that lacks one of the buttons makes button() throw.
    static QStringList enabledButtons(const QWidget& panel)
    {
        QStringList enabled;
        for (const char* name : {"Defaults", "Revert", "Apply"}) {
            if (button(panel, name).isEnabled())
                enabled << name;
        }
        return enabled;
    }

    // Waits for the work a button starts, so that callers can check its results on the next line.
    void click(const QWidget& panel, const QString& text)
    {
        button(panel, text).click();
        waitUntilIdle();
    }

    /// A patch with edges of its own, found at that sensitivity.
    WkRegion* addSeparatePatch(int sensitivity)
    {
        // Needs an open document. A new patch becomes the active one, so the patch panel's
        // controls below act on it. Its box starts unchecked, which is why one toggle switches
        // separate analysis on.
        WkRegion* patch = addRectPatch({10, 10, 50, 40});
        toggle(group(*patchPanel_, Separately));
        sliderIn(*patchPanel_, Count).setValue(sensitivity);
        click(*patchPanel_, "Apply");
        return patch;
    }
};

TEST_F(EdgeFindingPanels, AnImageIsAnalysedOnceAsItOpens)
{
    EXPECT_FALSE(edges_->widget()->isEnabled());
    // The spy is set up before open(), since the analysis under test begins while the image opens.
    const QSignalSpy analyses(&model(), &WkModel::imageAnalysisHasBegun);
    open();
    EXPECT_EQ(analyses.size(), 1);
    EXPECT_TRUE(model().imageSegmentationStuff()->isAnalysed());
    EXPECT_TRUE(edges_->widget()->isEnabled());
    EXPECT_EQ(enabledButtons(*edges_), QStringList());

    model().closeImage();
    EXPECT_FALSE(edges_->widget()->isEnabled());
    EXPECT_FALSE(edges_->canShowVectorEdges());
}

// Follows the three buttons through a cycle: pending edits enable all three, Apply leaves
// Defaults, and Defaults itself leaves Revert and Apply.
TEST_F(EdgeFindingPanels, EditsAreAppliedRevertedOrReset)
{
    open();
    const int defaultWidth = imageValues().width_.current();
    sliderIn(*edges_, Count).setValue(99);
    first<QSpinBox>(*edges_).setValue(defaultWidth + 2);
    button(*edges_, "High").click();
    button(*edges_, "Fine").click();
    EXPECT_EQ(group(*edges_, Count).title(), "Number of Edges:    99 %");
    EXPECT_EQ(enabledButtons(*edges_), QStringList({"Defaults", "Revert", "Apply"}));

    click(*edges_, "Apply");
    EXPECT_EQ(enabledButtons(*edges_), QStringList({"Defaults"}));
    EXPECT_EQ(imageValues().width_.applied(), defaultWidth + 2);
    EXPECT_EQ(imageValues().contrast_.applied(), EDOs::HighContrast);
    EXPECT_EQ(imageValues().texture_.applied(), EDOs::FineTexture);
    EXPECT_TRUE(edges_->canShowVectorEdges());

    // At the applied 99 the vector edges could be shown; at 100 they cannot, even before Apply.
    sliderIn(*edges_, Count).setValue(100);
    EXPECT_FALSE(edges_->canShowVectorEdges());
    click(*edges_, "Revert");
    EXPECT_EQ(sliderIn(*edges_, Count).value(), 99);

    // Defaults loads the default values into the controls without applying them. Revert and Apply
    // are therefore enabled afterwards, while Defaults has nothing left to change.
    click(*edges_, "Defaults");
    EXPECT_EQ(first<QSpinBox>(*edges_).value(), defaultWidth);
    EXPECT_FALSE(button(*edges_, "High").isChecked());
    EXPECT_EQ(enabledButtons(*edges_), QStringList({"Revert", "Apply"}));
}

// Counts commands to tell pending from saved changes. For the image, moving the slider submits
// nothing and Apply submits one command. For a patch, checking the box, moving the slider and
// applying submit one each, so the count climbs 1, 2, 3.
TEST_F(EdgeFindingPanels, AppliedChangesAreUnsavedWork)
{
    open();
    unsigned before = queue().numCmdsSubmitted();
    sliderIn(*edges_, Count).setValue(20);
    EXPECT_TRUE(model().isPristine());
    EXPECT_EQ(queue().numCmdsSubmitted(), before);
    click(*edges_, "Apply");
    EXPECT_FALSE(model().isPristine());
    EXPECT_EQ(queue().numCmdsSubmitted() - before, 1u);

    WkRegion* patch = addRectPatch({10, 10, 50, 40});
    // Taken again after the patch is added, so that commands from adding it are not counted.
    before = queue().numCmdsSubmitted();
    toggle(group(*patchPanel_, Separately));
    waitUntilIdle();
    EXPECT_EQ(queue().numCmdsSubmitted() - before, 1u) << "analysing the patch separately";
    sliderIn(*patchPanel_, Count).setValue(70);
    EXPECT_EQ(queue().numCmdsSubmitted() - before, 2u) << "a patch's values are saved, applied or not";
    click(*patchPanel_, "Apply");
    EXPECT_EQ(queue().numCmdsSubmitted() - before, 3u) << "and applied";

    WkRegion* other = addRectPatch({60, 10, 20, 20});
    before = queue().numCmdsSubmitted();
    // Switching patches makes the panel load other values into its slider. Those programmatic
    // changes must not be taken for edits, or merely picking a patch would submit commands.
    patch->activate();
    ASSERT_EQ(sliderIn(*patchPanel_, Count).value(), 70);
    other->activate();
    EXPECT_NE(sliderIn(*patchPanel_, Count).value(), 70);
    EXPECT_EQ(queue().numCmdsSubmitted(), before) << "showing each patch's values";
}

TEST_F(EdgeFindingPanels, ApplyIsOfferedAfterACancelledAnalysis)
{
    // The connection is bound to this local object and ends with the test, so later sessions of
    // the shared model are not cancelled too.
    QObject context;
    QObject::connect(&model(), &WkModel::sessionHasBegun, &context,
                     [] { model().imageSegmentationStuff()->cancelPendingAnalysis(); });
    open();
    ASSERT_FALSE(model().imageSegmentationStuff()->isAnalysed());
    // No value has been edited, so Defaults and Revert stay disabled. Apply is enabled because the
    // image still lacks an analysis.
    EXPECT_EQ(enabledButtons(*edges_), QStringList({"Apply"}));
}

// The signal is emitted by hand, so no image is needed. A known width in image coordinates is
// divided by the new resolution; with -1 the current width 5 is rescaled instead. The result is
// kept within 1 to 32.
TEST_F(EdgeFindingPanels, TheWidthIsRescaledWithTheResolution)
{
    // Row by row: 5 * 1 / 2 = 2.5 gives 2; 40 / 1 = 40 is cut to 32; 3 / 8 is raised to 1; 12 / 2
    // = 6 replaces the 5, even though the resolution stays the same.
    const struct {
        int knownWidth, from, to, expected;
    } cases[] = {{-1, 1, 2, 2}, {40, 2, 1, 32}, {3, 1, 8, 1}, {12, 2, 2, 6}};
    for (const auto& c : cases) {
        imageValues().width_ = WkValue<int>(5);
        imageValues().widthInImageCoords_ = c.knownWidth;
        emit model().resolutionChanged(c.from, c.to);
        EXPECT_EQ(sliderIn(*edges_, Width).value(), c.expected);
        EXPECT_EQ(imageValues().width_.current(), c.expected);
    }
}

TEST_F(EdgeFindingPanels, StoredValuesAreUsedForTheFirstImage)
{
    open();
    // Neither edit is applied here, yet both are stored and become applied values when the next
    // image opens.
    sliderIn(*edges_, Count).setValue(77);
    button(*edges_, "Coarse").click();
    model().closeImage();
    // Resets the shared values, so that the 77 expected below has to come from the panel and its
    // settings rather than from what the model still held.
    imageValues().assign(EDOs());
    OvAppPrefsStore::instance()->setPersistOptions(true);
    restartPanels();
    EXPECT_EQ(QSettings().value("EdgeDetectionOptions/NumberofEdges").toInt(), 77);
    EXPECT_TRUE(QSettings().value("EdgeDetectionOptions/Filtering/Coarse").toBool());

    open();
    EXPECT_EQ(imageValues().sensitivity_.applied(), 77);
    EXPECT_EQ(imageValues().texture_.applied(), EDOs::CoarseTexture);
}

// Values that wait for Apply wait still: the edges of a reopened project are found as they were.
TEST_F(EdgeFindingPanels, AReopenedProjectIsAnalysedWithTheValuesItApplied)
{
    open(harness::grainyDiscPicture());
    const int applied = imageValues().sensitivity_.applied();
    sliderIn(*edges_, Count).setValue(95);
    // A local selection grows along the edges found, so equal status bytes before and after
    // reloading show that the same edges were in use.
    const auto growStroke = [&] {
        paint(PxStForeground, {60, 30}, {64, 30}, PxSelectLocal);
        return statusBytes();
    };
    // The project is captured before the stroke. The reloaded document then lacks it, and the same
    // stroke can be painted again from the same state.
    const QVariant project = model().toVariant();
    const QByteArray beforeSaving = growStroke();

    model().closeImage();
    ASSERT_TRUE(model().fromVariant(project));
    waitUntilIdle();
    EXPECT_EQ(imageValues().sensitivity_.applied(), applied);
    EXPECT_EQ(sliderIn(*edges_, Count).value(), 95);
    EXPECT_EQ(enabledButtons(*edges_), QStringList({"Defaults", "Revert", "Apply"}));
    ASSERT_TRUE(model().imageSegmentationStuff()->isAnalysed());
    // Checks the value the engine really worked with: the applied one, converted to its scale, and
    // not the pending 95.
    EXPECT_EQ(model().imageSegmentationStuff()->analysedHandle()->sensitivity,
              EDOs::sensitivityToEngine(applied));
    EXPECT_TRUE(growStroke() == beforeSaving);
}

TEST_F(EdgeFindingPanels, TheAdvancedBoxesComeAndGoTogether)
{
    open();
    // Keep the reference: the first click changes the tool tip to start with "Hide", and a second
    // search for "Show" would throw.
    auto& advanced = find<QAbstractButton>(*edges_, "toolTip", "Show the advanced options");
    for (const bool shown : {true, false}) {
        advanced.click();
        // isVisibleTo tells whether the box would be visible if the panel were, so the panel need
        // not be on screen.
        EXPECT_EQ(group(*edges_, "Edge Contrast").isVisibleTo(&*edges_), shown);
        EXPECT_EQ(group(*edges_, "Filter-out Texture").isVisibleTo(&*edges_), shown);
        EXPECT_EQ(advanced.toolTip().startsWith("Hide"), shown);
    }
}

// This form needs no Apply: building it starts no analysis, and one slider move starts exactly one
// and applies the value at once. Its text is found in a label here, not in a group title.
TEST_F(EdgeFindingPanels, TheCompactFormAppliesAsItsSlidersMove)
{
    open();
    const QSignalSpy analyses(&model(), &WkModel::imageAnalysisHasBegun);
    const EdgeDetectionOptions compact(false, false, false);
    EXPECT_EQ(analyses.size(), 0);
    first<QSlider>(*compact.sensitivityWidget()).setValue(33);
    EXPECT_EQ(analyses.size(), 1);
    EXPECT_EQ(imageValues().sensitivity_.applied(), 33);
    EXPECT_EQ(label(*compact.sensitivityWidget(), Count), "Number of Edges:    33 %");
}

TEST_F(EdgeFindingPanels, APatchWithItsOwnEdgesTakesOverFromTheImagesPanel)
{
    open();
    const int imageSensitivity = imageValues().sensitivity_.current();
    WkRegion* patch = addSeparatePatch(100);
    EXPECT_TRUE(patch->segmentationStuff().isAnalysed());
    EXPECT_FALSE(patchPanel_->canShowEdges());
    EXPECT_FALSE(edges_->widget()->isEnabled());
    EXPECT_EQ(imageValues().sensitivity_.current(), imageSensitivity);

    // Giving up the patch's own edges needs no new analysis, so the queue is idle at once, without
    // waiting, and the image's panel is enabled again.
    toggle(group(*patchPanel_, Separately));
    EXPECT_TRUE(queue().isIdle());
    EXPECT_TRUE(edges_->widget()->isEnabled());
}

TEST_F(EdgeFindingPanels, ThePatchPanelStaysWithItsPatchThroughNewSessions)
{
    open();
    addSeparatePatch(90);
    model().setResolution(2);
    waitUntilIdle();
    EXPECT_EQ(sliderIn(*patchPanel_, Count).value(), 90);
    EXPECT_FALSE(edges_->widget()->isEnabled());

    saveAndReloadProject();
    // The project was closed and rebuilt, so the patch has to be fetched from the model again; the
    // pointer from before must not be used.
    WkRegion* patch = model().regions().at(0);
    patch->activate();
    EXPECT_TRUE(sliderIn(*patchPanel_, Count).isEnabled());
    // The edit has to reach the reloaded patch. If the panel were still tied to the image's
    // values, the last check would find 91 there.
    sliderIn(*patchPanel_, Count).setValue(91);
    EXPECT_EQ(patch->segmentationStuff().edos().sensitivity_.current(), 91);
    EXPECT_NE(imageValues().sensitivity_.current(), 91);
}

// Apply there would find edges of the patch's own, which its unchecked box denies.
TEST_F(EdgeFindingPanels, APatchWithoutEdgesOfItsOwnKeepsItsOptionsShutThroughNewSessions)
{
    open();
    addRectPatch({10, 10, 50, 40});
    ASSERT_FALSE(group(*patchPanel_, Separately).isChecked());
    ASSERT_FALSE(sliderIn(*patchPanel_, Count).isEnabled());
    // A new session enables panels again, which must not open the options of a patch whose box is
    // unchecked.
    model().setResolution(2);
    waitUntilIdle();
    EXPECT_FALSE(group(*patchPanel_, Separately).isChecked());
    EXPECT_FALSE(sliderIn(*patchPanel_, Count).isEnabled());
    EXPECT_FALSE(button(*patchPanel_, "Apply").isEnabled());

    toggle(group(*patchPanel_, Separately));
    waitUntilIdle();
    EXPECT_TRUE(sliderIn(*patchPanel_, Count).isEnabled());
    toggle(group(*patchPanel_, Separately));
    EXPECT_FALSE(sliderIn(*patchPanel_, Count).isEnabled());
}

TEST_F(EdgeFindingPanels, TheProtectBoxBelongsToTheActivePatch)
{
    open();
    WkRegion* other = addRectPatch({0, 0, 10, 10});
    WkRegion* active = addRectPatch({20, 20, 10, 10});
    QAbstractButton& protect = button(*patchPanel_, "Protect Patch");
    // Protecting a patch that is not active must leave the box alone; it follows the active patch
    // in both directions.
    other->setProtected(true);
    EXPECT_FALSE(protect.isChecked());
    protect.click();
    EXPECT_TRUE(active->isProtected());
    active->setProtected(false);
    EXPECT_FALSE(protect.isChecked());
    other->activate();
    EXPECT_TRUE(protect.isChecked());

    EXPECT_TRUE(protect.isVisibleTo(&*patchPanel_));
    other->deactivate();
    EXPECT_FALSE(protect.isVisibleTo(&*patchPanel_));
}

TEST_F(EdgeFindingPanels, PickingAPatchShowsItsPanelUnlessTheUserClosedIt)
{
    open();
    WkRegion* patch = addRectPatch({0, 0, 10, 10});
    // Picking the patch opens the panel by itself the first time. Once closed by the user, the
    // panel stays closed when the same patch is picked again.
    patch->announceIfRegion();
    EXPECT_TRUE(patchPanel_->isVisible());
    patchPanel_->close();
    patch->announceIfRegion();
    EXPECT_FALSE(patchPanel_->isVisible());
}

} // namespace
