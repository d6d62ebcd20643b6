/*
 * Checks that the view options keep their controls, the model and the stored settings in step.
 * restart() replaces the panel to show what is remembered, while the model lives on. The
 * resolution tests change the combo box and check that it ends at the resolution the model really
 * has, whether the change was made, declined or failed.
 */
#include "panels/ViewOptions.h"
#include "Controls.h"
#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "support/ThreadStart.h"

#include <QComboBox>
#include <QSettings>
#include <QSignalSpy>

#include <optional>

using namespace controls;

namespace {

class ViewOptionsTest : public harness::DocumentFixture {
protected:
    ViewOptionsTest() { restart(); }

    // The old panel is destroyed before the new one is built and reads the settings. Its
    // connection goes with it, so the new panel has to be connected again.
    void restart()
    {
        panel_.emplace();
        QObject::connect(&model(), &WkModel::resolutionChanged, &*panel_, &ViewOptions::syncResolutionSlot);
    }

    std::optional<ViewOptions> panel_;
};

TEST_F(ViewOptionsTest, OpacityIsLabelledScaledAndRemembered)
{
    EXPECT_EQ(label(*panel_, "Mask"), "Mask Opacity: 60%");
    // The opacity is counted from the slider's low end, where the label says 10%, and not from
    // zero. That is why 60% on the label gives less than 0.6.
    EXPECT_NEAR(ViewOptions::maskOpacity(), 0.5546, 1e-4);
    panel_->opacitySlider()->setValue(255);
    restart();
    EXPECT_EQ(ViewOptions::maskOpacity(), 1.0);

    // Without a panel the opacity falls back to 0.5. The bad setting is written while no panel
    // exists, so none can overwrite it; it ends at the slider's low end.
    panel_.reset();
    EXPECT_EQ(ViewOptions::maskOpacity(), 0.5);
    QSettings().setValue("ViewOptions/MaskOpacity", "rubbish");
    restart();
    EXPECT_EQ(label(*panel_, "Mask"), "Mask Opacity: 10%");
    EXPECT_EQ(ViewOptions::maskOpacity(), 0.0);
}

TEST_F(ViewOptionsTest, TheChoiceToShowEdgesSurvivesDisablingAndQuitting)
{
    const QSignalSpy modified(&*panel_, &ViewOptions::modified);
    panel_->setEnabled(false); // As the window is while it waits for the engine.
    // Edges becoming unavailable unchecks the box without a modified signal and without counting
    // as the user's choice, so the box is checked again after a restart.
    panel_->setShowVectorEdgesEnabled(false);
    panel_->setEnabled(true);
    panel_->setShowVectorEdgesEnabled(false);
    EXPECT_FALSE(panel_->isShowVectorEdgesChecked());
    EXPECT_TRUE(modified.isEmpty());
    restart();
    EXPECT_TRUE(panel_->isShowVectorEdgesChecked());

    const QSignalSpy clicked(&*panel_, &ViewOptions::showVectorEdges);
    button(*panel_, "Show Object Edges").click();
    EXPECT_EQ(clicked, QList<QVariantList>{{false}});
    panel_->setShowVectorEdgesEnabled(false);
    restart();
    EXPECT_FALSE(panel_->isShowVectorEdgesChecked());
}

TEST_F(ViewOptionsTest, ARefusedResolutionSetsTheBoxBack)
{
    open(harness::discPicture(), 4);
    EXPECT_EQ(panel_->resolutionBox()->currentText(), "1:4");
    panel_->resolutionBox()->setCurrentText("1:2");
    waitUntilIdle();
    EXPECT_EQ(model().resolution(), 2);

    analyse();
    // With a stroke painted, the change asks first. The answer No must leave the model at 2 and
    // set the box back.
    paint(PxStForeground, {40, 30}, {50, 30});
    const harness::DialogAnswerer user(QMessageBox::No);
    panel_->resolutionBox()->setCurrentText("1:8");
    EXPECT_EQ(user.boxes().size(), 1);
    EXPECT_EQ(panel_->resolutionBox()->currentText(), "1:2");
    EXPECT_EQ(model().resolution(), 2);
}

// A change refused for want of a thread told the window that the view had changed, as a change made does.
// The box now shows the resolution that holds, and tells of nothing.
TEST_F(ViewOptionsTest, AResolutionRefusedAThreadShowsTheOneThatHoldsAndTellsNothing)
{
    open(harness::discPicture(), 4);
    const QSignalSpy modified(&*panel_, &ViewOptions::modified);
    {
        const ScopedThreadRefusal noThreads;
        panel_->resolutionBox()->setCurrentText("1:2");
        waitUntilIdle();
    }
    EXPECT_EQ(model().resolution(), 4);
    EXPECT_EQ(panel_->resolutionBox()->currentText(), "1:4");
    EXPECT_EQ(modified.size(), 0);
    EXPECT_EQ(host().failures.size(), 1);

    // The box emits a change only if its text differs, so this retry works because the refusal had
    // set it back to 1:4. The single signal belongs to this change.
    panel_->resolutionBox()->setCurrentText("1:2");
    waitUntilIdle();
    EXPECT_EQ(model().resolution(), 2);
    EXPECT_EQ(panel_->resolutionBox()->currentText(), "1:2");
    EXPECT_EQ(modified.size(), 1);
}

TEST_F(ViewOptionsTest, TheResolutionIsRememberedOnlyIfThatIsPreferred)
{
    for (const bool persist : {false, true}) {
        panel_->resolutionBox()->setCurrentText("1:4");
        OvAppPrefsStore::instance()->setPersistOptions(persist);
        // The model is set to 1 after 1:4 was chosen in the box. A restart brings the chosen 4
        // back to the model if options persist, and otherwise leaves the 1.
        model().setResolution(1);
        restart();
        EXPECT_EQ(model().resolution(), persist ? 4 : 1);
        EXPECT_EQ(panel_->resolutionBox()->currentText(), persist ? "1:4" : "1:1");
    }
}

} // namespace
