/*
 * Checks the way from a picked colour to a changed mask: a selection in the panel highlights
 * pixels of the document, a bucket gives them a status, and undo takes that back. Most pictures
 * here are half red and half blue with hue on the horizontal axis, so one sample highlights
 * exactly 2048 of 4096 pixels. The remaining tests cover patches, view filters, the choice of
 * axes, and when the panel shows or hides along with the tools. Bucket work runs on the queue, so
 * its results are read after waiting for idle.
 */
#include "app/panels/colour/ColourFixture.h"
#include "document/commands/PxCmdUndo.h"
#include "panels/colour/AxisWidget.h"

#include <QAction>

namespace {

class ColourPanel : public ColourFixture {
protected:
    void openRedAndBlue()
    {
        openAnalysed(redAndBlue());
        // Hue puts pure red and pure blue into different bins, so a sample of one half never picks
        // the other.
        chooseAxis("horizontalAxisChooser_", "Hue");
    }

    void pour(const char* bucket)
    {
        button(bucket).click();
        waitUntilIdle();
    }

    static int highlighted()
    {
        // The image is read after this wait, since the highlight may still be in the making. Its
        // indices are 0 or 1, so their sum is the number of highlighted pixels.
        model().statusArray()->waitForHighlight();
        const QImage& highlight = *model().highlightImage();
        int count = 0;
        for (int i = 0; i < highlight.width() * highlight.height(); ++i)
            count += highlight.pixelIndex(i % highlight.width(), i / highlight.width());
        return count;
    }

    /// One byte a working pixel, row after row: 1 where highlighted.
    static QByteArray highlightBytes()
    {
        model().statusArray()->waitForHighlight();
        const QImage& highlight = *model().highlightImage();
        QByteArray bytes;
        for (int y = 0; y < highlight.height(); ++y) {
            for (int x = 0; x < highlight.width(); ++x)
                bytes.append(char(highlight.pixelIndex(x, y)));
        }
        return bytes;
    }

    /// The same for the pixels that have `status`.
    static QByteArray statusMaskBytes(PxPixelStatus status)
    {
        QByteArray bytes = statusBytes();
        // Masked with `PxStClasses` first, because a status byte can carry other bits that would
        // spoil the comparison. The result has the layout of `highlightBytes`, so the two can be
        // compared directly.
        for (char& byte : bytes)
            byte = char((uchar(byte) & PxStClasses) == status);
        return bytes;
    }

    /// How many pixels the display shows at its next paint.
    std::uint64_t plotted()
    {
        // Grabbing forces a paint, and a picture this small is counted within that paint, so the
        // cells are current without a wait.
        display.grab();
        std::uint64_t count = 0;
        for (const auto& [key, cell] : display.colourMap().cells())
            count += cell.hist;
        return count;
    }

    QString captions() const
    {
        return panel.findChild<AxisWidget*>("horizontalAxis_")->label() + " by " +
               panel.findChild<AxisWidget*>("verticalAxis_")->label();
    }
};

} // namespace

TEST_F(ColourPanel, ABucketMasksExactlyTheHighlightAndUndoTakesItBack)
{
    openRedAndBlue();
    const QByteArray before = statusBytes();
    EXPECT_FALSE(button("toKeep_").isEnabled());
    sample({5, 5});
    EXPECT_EQ(highlighted(), 2048);

    pour("toKeep_");
    // In each of the 64 rows the 32 red pixels are now kept and the 32 blue ones are still
    // unassigned.
    EXPECT_EQ(statusBytes(), (QByteArray(32, PxStForeground) + QByteArray(32, PxStUnassigned)).repeated(64));
    EXPECT_EQ(highlighted(), 0);
    EXPECT_FALSE(button("toKeep_").isEnabled());
    EXPECT_TRUE(model().brushings().isEmpty());

    run(new PxCmdUndo(&model()));
    EXPECT_EQ(statusBytes(), before);
}

TEST_F(ColourPanel, EachBucketWaitsForTheHighlightAndOverwritesAnyMask)
{
    openRedAndBlue();
    const std::pair<const char*, PxPixelStatus> buckets[] = {
        {"toDrop_", PxStBackground}, {"toBlend_", PxStComplex}, {"toKeep_", PxStForeground}};
    for (const auto& [name, status] : buckets) {
        // Nothing waits between the sample and the bucket, so the bucket itself has to cope with a
        // highlight that is not ready. Each pass overwrites the status that the pass before gave
        // the same half.
        sample({5, 5});
        pour(name);
        EXPECT_EQ(countStatus(status), 2048) << name;
    }
    sample({5, 5});
    pour("toUnassigned_");
    EXPECT_EQ(countStatus(PxStUnassigned), 4096);
}

TEST_F(ColourPanel, ABucketWithNothingHighlightedChangesNothing)
{
    openRedAndBlue();
    paint(PxStBackground, {40, 10}, {40, 40});
    const QByteArray before = statusBytes();
    const unsigned steps = model().numUndo();
    display.colourPicked(Qt::green, {}); // a hue that no pixel has
    // The buttons follow the selection of colours, not the number of pixels it finds, so a bucket
    // can be poured with nothing highlighted.
    ASSERT_TRUE(button("toKeep_").isEnabled());
    ASSERT_EQ(highlighted(), 0);

    // With the blend band switched on, an empty highlight must still paint nothing and add no undo
    // step.
    button("autoBlend").click();
    pour("toKeep_");
    EXPECT_EQ(statusBytes(), before);
    EXPECT_EQ(model().numUndo(), steps);
}

TEST_F(ColourPanel, WithAPatchActiveTheHighlightIsExactlyWhatABucketAssigns)
{
    openRedAndBlue();
    sample({5, 5});
    ASSERT_EQ(highlighted(), 2048);
    // A triangle over both halves: its mask is narrower than its rectangle.
    addPolyPatch({{20, 10}, {50, 10}, {20, 40}});

    // First the highlight from before the patch, then new ones made within it: blue, then red.
    for (const std::optional<ImagePointF> picked :
         {std::optional<ImagePointF>(), std::optional(ImagePointF(40, 12)),
          std::optional(ImagePointF(21, 12))}) {
        if (picked)
            sample(*picked);
        // Taken before pouring, because a bucket clears the highlight.
        const QByteArray shown = highlightBytes();
        // These two bounds keep the comparison from passing on an empty highlight or on the whole
        // red half, which would mean that the patch was ignored.
        ASSERT_GT(shown.count(char(1)), 0);
        ASSERT_LT(shown.count(char(1)), 2048);
        pour("toKeep_");
        EXPECT_EQ(statusMaskBytes(PxStForeground), shown);
        // Undone so that the next pass finds in the mask just what its own bucket assigns.
        run(new PxCmdUndo(&model()));
    }
}

TEST_F(ColourPanel, ABucketPouredAsAPatchBeginsStaysWithinThePatch)
{
    openRedAndBlue();
    sample({5, 5});
    ASSERT_EQ(highlighted(), 2048);
    auto* patch = new PolyRegion(ImagePointF(20, 10));
    patch->registerWithModel();
    patch->polygon().addVertex({50, 10});
    patch->polygon().addVertex({20, 40});
    // The beginning of its sub-session, which makes its mask, has not finished.
    patch->beginSubSession();
    // Read without waiting for the queue, so that the bucket is poured while the patch is still
    // being set up.
    const QByteArray shown = highlightBytes();
    pour("toKeep_");
    EXPECT_EQ(statusMaskBytes(PxStForeground), shown);
    // This pixel is red and was highlighted before the patch, but it lies outside the triangle.
    EXPECT_FALSE(model().statusAt({5, 5}) & PxStForeground) << "painted outside the patch";
}

TEST_F(ColourPanel, ABlendBandIsLaidOnlyOnRequest)
{
    openRedAndBlue();
    sample({5, 5});
    pour("toKeep_");
    sample({40, 5});
    pour("toDrop_");
    // The kept and dropped halves touch at column 32, and still no blend pixels appear between
    // them unless asked for.
    EXPECT_EQ(countStatus(PxStComplex), 0);

    run(new PxCmdUndo(&model()));
    button("autoBlend").click();
    sample({40, 5});
    pour("toDrop_");
    EXPECT_GT(countStatus(PxStComplex), 0);
}

TEST_F(ColourPanel, ABucketDoesNothingWithoutAPicture)
{
    display.colourPicked(Qt::red, {});
    ASSERT_TRUE(button("toKeep_").isEnabled());
    pour("toKeep_");
    // With no picture the bucket leaves the selection alone; it is opening a document that clears
    // it.
    EXPECT_TRUE(panel.hasColourSelection());
    open();
    EXPECT_FALSE(panel.hasColourSelection());
}

TEST_F(ColourPanel, ThePlotAndTheBucketsFollowTheActivePatch)
{
    openRedAndBlue();
    EXPECT_EQ(plotted(), 4096u);
    RectRegion* patch = addRectPatch({22, 10, 20, 10});
    EXPECT_EQ(plotted(), 200u);

    // The corner moves from (42, 20) to (42, 30), which makes the patch 20 by 20, or 400 pixels.
    patch->rectangle().moveCornerTo({42, 30});
    patch->reshaped();
    waitUntilIdle();
    EXPECT_EQ(plotted(), 400u);
    // The point lies outside the patch, yet its colour can be picked. Pouring then reaches the red
    // columns 22 to 31 of the patch, 10 by 20 pixels.
    sample({5, 5});
    pour("toKeep_");
    EXPECT_EQ(countStatus(PxStForeground), 200);

    model().deleteActiveRegionSlot();
    EXPECT_EQ(plotted(), 4096u);
    model().closeImage();
    EXPECT_EQ(plotted(), 0u);
}

TEST_F(ColourPanel, TheViewButtonsFilterThePlotAndTheHighlight)
{
    openRedAndBlue();
    // The stroke stays within the red half, so the number of kept pixels can be taken straight off
    // the 2048 highlighted ones.
    paint(PxStForeground, {10, 10}, {10, 40});
    sample({5, 5});
    const qint64 openEye = button("viewKeep_").icon().cacheKey();
    button("viewKeep_").click();
    EXPECT_NE(button("viewKeep_").icon().cacheKey(), openEye);
    EXPECT_EQ(highlighted(), 2048 - countStatus(PxStForeground));
    EXPECT_EQ(plotted(), 4096u - countStatus(PxStForeground));

    pour("toKeep_");
    // The rest of the red half is now kept as well and so hidden from the plot, which leaves the
    // 2048 blue pixels.
    EXPECT_EQ(plotted(), 2048u);
}

TEST_F(ColourPanel, TheAxesStayDifferentAndInOneColourSpace)
{
    EXPECT_EQ(captions(), "Lightness by Frequency (Hue)");
    button("colourMapMode_").click();
    // The axis that was not chosen gives way when the two would clash or belong to different
    // colour spaces. It takes a free channel rather than swapping: choosing Red vertically in "Red
    // by Blue" gives "Green by Red". The selection survives just those choices that leave both
    // axes as they were.
    const struct {
        const char* chooser;
        const char* entry;
        const char* captions;
        bool keepsSelection = false;
    } choices[] = {{"horizontalAxisChooser_", "(dismissed)", "Lightness by Hue", true},
                   {"horizontalAxisChooser_", "Saturation", "Saturation by Hue"},
                   {"verticalAxisChooser_", "Hue", "Saturation by Hue", true},
                   {"verticalAxisChooser_", "Saturation", "Hue by Saturation"},
                   {"verticalAxisChooser_", "Blue", "Red by Blue"},
                   {"verticalAxisChooser_", "Red", "Green by Red"},
                   {"horizontalAxisChooser_", "Hue", "Hue by Lightness"}};
    for (const auto& choice : choices) {
        // Gives each choice a selection to keep or lose, whatever the choice before it did.
        display.colourPicked(Qt::red, {});
        chooseAxis(choice.chooser, choice.entry);
        EXPECT_EQ(captions().toStdString(), choice.captions);
        EXPECT_EQ(panel.hasColourSelection(), choice.keepsSelection) << choice.captions;
    }
}

TEST_F(ColourPanel, ItComesAndGoesWithTheSamplerAndThePatches)
{
    open();
    panel.userShow();
    tools->keepBrushes[0]->installSlot();
    EXPECT_TRUE(panel.isVisible()) << "other tools leave it alone";
    panel.close();
    WkRegion* patch = addRectPatch({10, 10, 20, 20});
    patch->announceIfRegion();
    EXPECT_FALSE(panel.isVisible()) << "a patch does not undo the user's closing";

    tools->colourSampler->installSlot();
    EXPECT_TRUE(panel.isVisible());
    // With the sampler put down, the active patch is enough to keep the panel open; deactivating
    // the patch then hides it.
    tools->select->installSlot();
    EXPECT_TRUE(panel.isVisible());
    patch->deactivate();
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(ColourPanel, PuttingItAwayReturnsToTheToolBeforeTheSampler)
{
    open();
    // An active patch can keep the panel open, so this checks that putting it away by hand still
    // hides it.
    addRectPatch({10, 10, 20, 20});
    WkTool* brush = tools->keepBrushes[0];
    brush->installSlot();
    const std::function<void()> ways[] = {[&] { panel.close(); },
                                          [&] { panel.toggleViewAction()->trigger(); },
                                          [&] { showViewTab(ViewTab::Cutout); }};
    for (const auto& putAway : ways) {
        tools->colourSampler->action()->trigger();
        // Triggered twice on purpose: choosing the sampler again must not make the sampler itself
        // the tool to return to.
        tools->colourSampler->action()->trigger();
        ASSERT_TRUE(panel.isVisible());
        putAway();
        EXPECT_EQ(WkTool::currentTool(), brush);
        EXPECT_FALSE(panel.isVisible());
    }
    // Returning to the brush must not pull the view back from the tab that was just chosen.
    EXPECT_EQ(tab, ViewTab::Cutout);
}

TEST_F(ColourPanel, MinimisingKeepsTheSamplerAndEscapeFirstDropsTheSelection)
{
    openRedAndBlue();
    sample({5, 5});
    QHideEvent minimised;
    // Qt marks events from the window system as spontaneous, which is how minimising differs from
    // hiding by the program. `sendEvent` would clear the mark, so the event goes through `notify`.
    QSpontaneKeyEvent::setSpontaneous(&minimised);
    qApp->notify(&panel, &minimised);
    EXPECT_TRUE(panel.hasColourSelection());

    tools->colourSampler->toolEscapeEvent();
    EXPECT_FALSE(panel.hasColourSelection());
    EXPECT_EQ(WkTool::currentTool(), tools->colourSampler);
    // With no selection left to drop, the second Escape leaves the sampler for the select tool.
    tools->colourSampler->toolEscapeEvent();
    EXPECT_EQ(WkTool::currentTool(), tools->select);
}
