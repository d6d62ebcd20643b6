/*
 * Works the blending panels of the image and of the active patch through their widgets, and checks
 * the option records behind them. The tests cover how values are rounded to the offered choices,
 * how a patch follows the image's ratio, which changes count as unsaved work, and what is kept in
 * the settings. A ratio slider at position v stands for the ratio 1 - v / 8 throughout, so 0 is
 * 1.0, 4 is 0.5 and 8 is 0.0.
 */
#include "PanelsFixture.h"
#include "app/harness/Dialogs.h"
#include "panels/EdgeBlendingTool.h"
#include "panels/OverrideColourRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QSettings>
#include <QSignalSpy>

using namespace controls;

namespace {

// These are the texts by which the helpers find groups, labels and buttons, so they must match
// what the panels show.
const QString Ratio = "Intelligent Blending";
const QString Edge = "Complex Edge Blending";
const QString Hair = "Complex Hair Blending";
const QString FollowImage = "Use setting from entire image";

class BlendingPanels : public PanelsFixture {
protected:
    // Both functions return the live record and not a copy, so a test can hold the reference and
    // see later edits. A patch just added is also the active one, which the patch panel then
    // shows.
    static BlendOpts& imageOptions() { return model().imageBlendingStuff()->options(); }
    BlendOpts& addPatch() { return addRectPatch({10, 10, 30, 30})->blendingStuff().options(); }
};

TEST_F(BlendingPanels, AnImageEnablesThePanelAndItsOptionsAreRoundedToTheChoices)
{
    // Ratios go to the nearest eighth: 0.2 is 1.6 eighths and becomes 2, that is 0.25 or 1:3.
    // Widths go to the nearest of the named ones: 0.4 is closer to 0.15 than to 0.75, and 1.125,
    // halfway between 0.75 and 1.5, takes the smaller.
    const struct {
        float width, ratio;
        const char *widthName, *ratioName;
        float roundedWidth, roundedRatio;
    } cases[] = {{0.75f, 0.2f, "Medium", "1:3", 0.75f, 0.25f},
                 {0.4f, 1.0f, "Thin", "5:0", 0.15f, 1.0f},
                 {1.125f, 0.0f, "Medium", "0:5", 0.75f, 0.0f},
                 {0.0f, 0.5f, "None", "1:1", 0.0f, 0.5f}};
    for (const auto& c : cases) {
        EXPECT_FALSE(blending_->widget()->isEnabled());
        // Set before the image is opened, because it is the opening that makes the panel read the
        // options and round them.
        imageOptions().autoBlueWidthF_ = c.width;
        imageOptions().blendRatioF_ = c.ratio;
        open();
        EXPECT_TRUE(blending_->widget()->isEnabled());
        EXPECT_EQ(first<QComboBox>(*blending_).currentText(), c.widthName);
        EXPECT_EQ(group(*blending_, Ratio).title(), Ratio + ":    " + c.ratioName);
        EXPECT_EQ(imageOptions().autoBlueWidthF_, c.roundedWidth);
        EXPECT_EQ(imageOptions().blendRatioF_, c.roundedRatio);
        // Closing disables the panel again, which the first check of the next round relies on.
        model().closeImage();
    }
}

TEST_F(BlendingPanels, EachPanelEditsOnlyItsOwnRecord)
{
    open();
    const BlendOpts& patch = addPatch();
    // Home picks the first width, None with 0.0, and End the last, Thick with 1.5.
    QTest::keyClick(&first<QComboBox>(*blending_), Qt::Key_Home);
    QTest::keyClick(&first<QComboBox>(*patchPanel_), Qt::Key_End);
    // Position 1 is the ratio 0.875 for the patch, and position 4 is 0.5 for the image.
    sliderIn(*patchPanel_, Ratio).setValue(1);
    sliderIn(*blending_, Ratio).setValue(4);

    // A new session announces the image again while the patch stays active.
    model().setResolution(2);
    waitUntilIdle();
    EXPECT_EQ(imageOptions().autoBlueWidthF_, 0.0f);
    EXPECT_EQ(imageOptions().blendRatioF_, 0.5f);
    EXPECT_EQ(patch.autoBlueWidthF_, 1.5f);
    EXPECT_EQ(patch.blendRatioF_, 0.875f);
    EXPECT_EQ(sliderIn(*patchPanel_, Ratio).value(), 1);
}

TEST_F(BlendingPanels, APatchFollowsTheImagesRatioUntilItsOwnSliderIsMoved)
{
    open();
    sliderIn(*blending_, Ratio).setValue(2);
    // This patch follows the image too, but loses its place in the panel when the next one is
    // added.
    const BlendOpts& inactive = addPatch();
    button(*patchPanel_, FollowImage).click();
    const BlendOpts& active = addPatch();
    button(*patchPanel_, FollowImage).click();
    // Ticking the box takes over the image's ratio at once: position 2 is 0.75.
    EXPECT_EQ(active.blendRatioF_, 0.75f);

    sliderIn(*blending_, Ratio).setValue(4);
    EXPECT_EQ(active.blendRatioF_, 0.5f);
    EXPECT_TRUE(button(*patchPanel_, FollowImage).isChecked());

    // Moving the patch's own slider to 8 sets 0.0 and ends the following, so the image's move to 0
    // no longer reaches it.
    sliderIn(*patchPanel_, Ratio).setValue(8);
    sliderIn(*blending_, Ratio).setValue(0);
    EXPECT_FALSE(button(*patchPanel_, FollowImage).isChecked());
    EXPECT_EQ(active.blendRatioF_, 0.0f);
    // The patch that is not shown still follows, and has gone to the image's 1.0.
    EXPECT_EQ(inactive.blendRatioF_, 1.0f);
}

// A preview shows what the options were, and the cut-out renders every pixel again.
TEST_F(BlendingPanels, WhatTheUserChangesIsUnsavedWorkAndEndsThePreviewAndWhatIsOnlyShownIsNeither)
{
    const harness::DialogAnswerer user;
    open();
    unsigned before = queue().numCmdsSubmitted();
    QTest::keyClick(&first<QComboBox>(*blending_), Qt::Key_End);
    EXPECT_FALSE(model().isPristine());
    EXPECT_EQ(queue().numCmdsSubmitted() - before, 1u);

    open();
    BlendOpts& patch = addPatch();
    WkRegion* shown = model().activeRegion();
    // The changes build on each other, so their order matters: the image's ratio reaches the patch
    // only after the step that makes it follow. `counted` is the number of commands expected, and
    // any number but 0 also means that the preview is dropped.
    const struct {
        const char* change;
        std::function<void()> make;
        unsigned counted;
    } cases[] = {
        {"showing a patch, which rounds its options",
         [&] {
             model().setActiveRegion(nullptr);
             patch.blendRatioF_ = 0.3f;
             patch.choices1F_ = 0.123f;
             shown->activate();
         },
         0},
        {"the patch's ratio", [&] { sliderIn(*patchPanel_, Ratio).setValue(2); }, 1},
        {"following the image", [&] { button(*patchPanel_, FollowImage).click(); }, 1},
        {"the image's ratio, which the patch follows", [&] { sliderIn(*blending_, Ratio).setValue(3); }, 1},
        {"the patch's width", [&] { QTest::keyClick(&first<QComboBox>(*patchPanel_), Qt::Key_Home); }, 1},
        {"complex edge blending", [&] { toggle(group(*patchPanel_, Edge)); }, 1},
        {"the edge's smoothness", [&] { first<QSlider>(group(*patchPanel_, Edge)).setValue(7); }, 1},
        {"complex hair blending", [&] { toggle(group(*patchPanel_, Hair)); }, 1},
        {"the hair's palette",
         [&] { find<QSlider>(*patchPanel_, "toolTip", "Set the number of colors in keep").setValue(3); }, 1},
    };
    for (const auto& c : cases) {
        before = queue().numCmdsSubmitted();
        bool dropsPreview = false;
        // Ends the connection with each round, before the `dropsPreview` that the lambda refers to
        // goes away.
        const QObject canvas;
        QObject::connect(&model(), &WkModel::rectDirty, &canvas,
                         [&](const QRectF&, DirtyHint, PatchPreviewWanted preview) {
                             // One change may announce several dirty areas; a single one that
                             // drops the preview is enough.
                             dropsPreview = dropsPreview || preview == PatchPreviewWanted::Drop;
                         });
        c.make();
        EXPECT_EQ(queue().numCmdsSubmitted() - before, c.counted) << c.change;
        EXPECT_EQ(dropsPreview, c.counted != 0) << c.change;
    }
    // The patch still followed when the image's slider went to 3, and 1 - 3 / 8 is 0.625.
    EXPECT_EQ(patch.blendRatioF_, 0.625f);
    EXPECT_TRUE(patch.isChoices_);
    // The palette sliders run from 0 to 99 and are stored as a share of 99.
    EXPECT_FLOAT_EQ(patch.choices1F_, 3.0f / 99);
}

TEST_F(BlendingPanels, ValuesOutliveTheRunOnlyIfThatIsPreferredAtItsEnd)
{
    sliderIn(*blending_, Ratio).setValue(3);
    restartPanels();
    EXPECT_FALSE(QSettings().contains("BlendingOptions/IntelligentBlending"));

    // Switched on only after the slider was moved: the preference is consulted when the panel is
    // destroyed, on the next line. What is stored is the slider's position 3, not the ratio.
    OvAppPrefsStore::instance()->setPersistOptions(true);
    blending_.reset();
    EXPECT_EQ(QSettings().value("BlendingOptions/IntelligentBlending").toInt(), 3);

    // Far beyond the slider's last position, 8, so the restart must bring it down to that end, the
    // ratio 0.0. The panel was destroyed above, so it cannot store its own values over these.
    QSettings().setValue("BlendingOptions/IntelligentBlending", 250);
    QSettings().setValue("BlendingOptions/BlendMaskWidth", "Thick");
    restartPanels();
    EXPECT_EQ(imageOptions().autoBlueWidthF_, 1.5f);
    EXPECT_EQ(imageOptions().blendRatioF_, 0.0f);
    EXPECT_EQ(group(*blending_, Ratio).title(), Ratio + ":    0:5");
}

TEST_F(BlendingPanels, TheComplexMethodsExcludeEachOtherAndTheRatio)
{
    const harness::DialogAnswerer user;
    open();
    const BlendOpts& patch = addPatch();

    toggle(group(*patchPanel_, Edge));
    // Switching the edge method on also sets both of its checks, for foreground and background.
    EXPECT_TRUE(patch.isMembrane_ && patch.fgChecked_ && patch.bgChecked_);
    EXPECT_FALSE(group(*patchPanel_, Ratio).isEnabled());

    // Switching hair on clears the edge method, and the ratio stays disabled because one complex
    // method is still on.
    toggle(group(*patchPanel_, Hair));
    EXPECT_TRUE(patch.isChoices_ && !patch.isMembrane_);
    EXPECT_FALSE(group(*patchPanel_, Edge).isChecked());
    EXPECT_FALSE(group(*patchPanel_, Ratio).isEnabled());

    toggle(group(*patchPanel_, Hair));
    EXPECT_FALSE(patch.isChoices_ || patch.isMembrane_);
    EXPECT_TRUE(group(*patchPanel_, Ratio).isEnabled());
    // The image's own record must not have been touched by the patch's groups.
    EXPECT_FALSE(imageOptions().fgChecked_);
}

TEST_F(BlendingPanels, TheSpeedNoticeComesUntilItIsDismissedForGood)
{
    int notices = 0;
    const harness::DialogAnswerer user([&](QDialog& notice) {
        // The first notice is accepted with its box clear, the second with the box ticked.
        first<QCheckBox>(notice).setChecked(++notices == 2);
        notice.accept();
    });
    open();
    addPatch();
    // Six toggles switch the method on three times. The first two bring a notice, and the third
    // stays silent because of the tick.
    for (int click = 0; click < 6; ++click)
        toggle(group(*patchPanel_, Hair));
    EXPECT_EQ(notices, 2);
    // The default is true, so a key that was never written would fail here.
    EXPECT_FALSE(QSettings().value("BlendingOptions/Complex Hair BlendingSpeedWarning", true).toBool());
}

TEST_F(BlendingPanels, SlidersShowOneToAHundredAndKeepEachPatchsValues)
{
    open();
    const BlendOpts& patch = addPatch();
    WkRegion* firstPatch = model().activeRegion();
    find<QSlider>(*patchPanel_, "toolTip", "Set the number of colors in keep").setValue(99);
    find<QSlider>(*patchPanel_, "toolTip", "Set the number of colors in delete").setValue(0);

    addPatch();
    // A new patch starts at position 50, shown as 51 because the labels count from one.
    EXPECT_EQ(label(*patchPanel_, "Keep Mask"), "Keep Mask Color Palette Size:    51");
    firstPatch->activate();
    EXPECT_EQ(label(*patchPanel_, "Keep Mask"), "Keep Mask Color Palette Size:    100");
    EXPECT_EQ(label(*patchPanel_, "Delete Mask"), "Delete Mask Color Palette Size:    1");
    // Position 99 is shown as 100 and stored as 99 / 99; position 0 is shown as 1 and stored as 0.
    EXPECT_EQ(patch.choices1F_, 1.0f);
    EXPECT_EQ(patch.choices2F_, 0.0f);
    EXPECT_FLOAT_EQ(patch.membrane1F_, 50.0f / 99);
}

TEST_F(BlendingPanels, ChoosingAnOverrideColourSwitchesItOnForTheShownColourOnly)
{
    QWidget box;
    OverrideColourRow row({"Use", "Edit", "Picker", "Pick"}, *new QGridLayout(&box), 0);
    WkColor earlier(Qt::white, "a", "a", false);
    WkColor shown(Qt::black, "b", "b", false);
    // Showing a second colour must make the row let go of the first, whose changes may no longer
    // tick it.
    row.show(true, earlier);
    row.show(false, shown);

    earlier.restoreDefaultSlot();
    EXPECT_FALSE(row.isChecked());
    // Listens only from here on, so exactly one signal, with true, must come from the shown
    // colour.
    const QSignalSpy toggled(&row, &OverrideColourRow::toggled);
    shown.restoreDefaultSlot();
    EXPECT_EQ(toggled, QList<QVariantList>{{true}});
}

TEST_F(BlendingPanels, TheEdgeBlendingToolsPageEditsTheImagesOptions)
{
    open();
    EdgeBlendingTool tool;
    const QWidget& page = *tool.optionsWidget();
    first<QSlider>(page).setValue(4);
    EXPECT_EQ(imageOptions().blendRatioF_, 0.5f);
    EXPECT_EQ(label(page, Ratio), Ratio + ":    1:1");

    // Emitted from outside in place of the tool's own controls, to check that the signals alone
    // reach the image's options.
    emit tool.setBinaryBlendRatioSignal(true);
    emit tool.setAutoBlueWidthToChoiceSignal(CommonBlendOptsWidget::Thick);
    EXPECT_EQ(imageOptions().blendRatioF_, 1.0f);
    EXPECT_EQ(imageOptions().autoBlueWidthF_, 1.5f);
}

} // namespace
