#include "app/harness/ScriptedCommand.h"
#include "app/harness/StarvedAnalysis.h"
#include "app/panels/Controls.h"
#include "app/window/HeldWrites.h"
#include "app/window/WindowFixture.h"
#include "common/FailingAllocations.h"
#include "document/BlendingStuff.h"
#include "document/SegmentationStuff.h"
#include "document/commands/PxCmdAnalyseImage.h"
#include "panels/ImageEdgeFinder.h"
#include "window/WindowHost.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStatusBar>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

class HostMode : public WindowFixture, public WindowHost {
protected:
    HostMode()
    {
        setLaunchMode(LaunchMode::SharedBuffers);
        install(this);
        start();
        settle();
    }
    ~HostMode() override
    {
        quit();
        install(nullptr);
        setLaunchMode(LaunchMode::StandAlone);
    }

    OvSourceImage* hostInputImage() const override { return input.get(); }
    OvSourceImage* hostOutputImage() const override { return output.get(); }
    void setHostResult(HostResult chosen) override { result = chosen; }
    QString questionBeforeApplying() const override { return question; }
    QString applyToHost() override
    {
        ++handOffs;
        return failure;
    }

    /// The host result, or nothing when the window stays open.
    std::optional<HostResult> saveAndApply() const
    {
        action("Save and Apply").trigger();
        return window().isVisible() ? std::nullopt : result;
    }

    /// Runs the image's analysis out of memory, asks for the edges again with `ask`, and cancels that before
    /// it runs.
    static void runShortAndCancelTheNext(const std::function<void()>& ask)
    {
        {
            const harness::DialogAnswerer user;
            PelluxThread::instance()->submit(new harness::StarvedAnalysis);
            settle();
            const harness::QueueBlocker busy;
            ask();
            QCoreApplication::processEvents();
            PelluxThread::instance()->cancelCommandsSlot();
        }
        settle();
    }

    int groundAlpha() const { return qAlpha(output->image().pixel(8, 30)); }

    std::unique_ptr<OvSourceImage> input =
        std::make_unique<OvSourceImage>(NamedImage(harness::discPicture()));
    std::unique_ptr<OvSourceImage> output = std::make_unique<OvSourceImage>(*input);
    std::optional<HostResult> result;
    QString question;
    QString failure;
    int handOffs = 0;
};

} // namespace

TEST_F(HostMode, AChangeOfOptionsAfterTheLastCutoutIsRendered)
{
    maskDisc();
    choose("Create Cut-Out");
    const QImage before = output->image().copy();
    model().imageBlendingStuff()->options().blendRatioF_ = 1;

    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_NE(output->image(), before);
}

TEST_F(HostMode, AFreshlyLoadedProjectIsRendered)
{
    maskDisc();
    ASSERT_TRUE(window().fileHandler()->writeProjectFile(path("disc.ovpj")));
    window().fileHandler()->loadProject(path("disc.ovpj"));
    ASSERT_EQ(groundAlpha(), 255);

    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_EQ(groundAlpha(), 0);
}

TEST_F(HostMode, AStrokeThatTheEngineHasNotFinishedCounts)
{
    choose("Delete Local Brush");
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, onCanvas({8, 30}));
    ASSERT_EQ(model().numUndo(), 0u);

    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_EQ(groundAlpha(), 0);
}

TEST_F(HostMode, EditsThatGiveNoCutoutKeepTheWindowOpen)
{
    maskDisc();
    choose("Revert Mask");
    const harness::DialogAnswerer user;

    EXPECT_EQ(saveAndApply(), std::nullopt);
    EXPECT_EQ(user.boxes().size(), 1);
}

// Where the masks were there and their edges were not, after an analysis that ran short and a cancel of the
// one that Apply asked for next, Save and Apply told the user to paint the masks that were there.
TEST_F(HostMode, MasksWithoutTheirEdgesAreToldAsSuchAndKeepTheWindowOpen)
{
    maskDisc();
    runShortAndCancelTheNext([] { model().imageSegmentationStuff()->analyseImage(); });
    ASSERT_FALSE(model().imageSegmentationStuff()->isAnalysed());
    const harness::DialogAnswerer user;

    EXPECT_EQ(saveAndApply(), std::nullopt);
    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_EQ(user.boxes()[0].text.toStdString(),
              "There is no cut-out to apply yet: the edges in the image have not been found.\nPress Apply in "
              "the Edge Finding options to find them.");
    EXPECT_EQ(handOffs, 0);

    // As the box says.
    controls::button(*window().findChild<ImageEdgeFinder*>(), "Apply").click();
    settle();
    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_EQ(groundAlpha(), 0);
}

// Edges that ran short are looked for again at Save and Apply, as the box said, also where the user cancelled
// the try that a stroke or a cut-out asked for before.
TEST_F(HostMode, SaveAndApplyLooksAgainForEdgesThatRanShortAfterACancelledTry)
{
    maskDisc();
    runShortAndCancelTheNext([] { model().askAgainForEdges(); });
    ASSERT_FALSE(model().imageSegmentationStuff()->isAnalysed());
    const harness::DialogAnswerer user;

    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_EQ(user.boxes().size(), 0);
    EXPECT_EQ(groundAlpha(), 0);
}

TEST_F(HostMode, ACutoutThatDidNotGetBackKeepsTheWorkOpenWithTheReasonUntilItDoes)
{
    maskDisc();
    const unsigned edits = model().numUndo();
    failure = "Unable to write the cut-out to /gone/out.png: No such file or directory";
    {
        const harness::DialogAnswerer user;
        ASSERT_EQ(saveAndApply(), std::nullopt);
        ASSERT_EQ(user.boxes().size(), 1);
        EXPECT_TRUE(user.boxes()[0].text.contains(failure)) << user.boxes()[0].text.toStdString();
    }
    EXPECT_EQ(model().numUndo(), edits);
    EXPECT_EQ(groundAlpha(), 0); // rendered, only not handed over

    failure.clear();
    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_EQ(handOffs, 2);
}

// The host's door is written to off the window's thread too, and the window closes once the cut-out is there.
TEST_F(HostMode, TheWindowDrawsWhileTheCutoutIsHandedBackAndAStrokeChangesNothing)
{
    maskDisc();
    const unsigned submitted = PelluxThread::instance()->numCmdsSubmitted() + 1; // the cut-out's rendering
    QString shown;
    unsigned submittedMeanwhile = 0;
    HeldWrites held([&] {
        shown = window().statusBar()->currentMessage();
        window().update();
        QTest::qWait(50);
        QTest::mousePress(&canvas(), Qt::LeftButton, {}, onCanvas({48, 8}));
        QTest::mouseMove(&canvas(), onCanvas({48, 56}));
        QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, onCanvas({48, 56}));
        action("Save and Apply").trigger();
        submittedMeanwhile = PelluxThread::instance()->numCmdsSubmitted();
    });
    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_TRUE(held.ranWhileHeld);
    EXPECT_GT(held.paintsWhileHeld, 0);
    EXPECT_EQ(shown.toStdString(), "Handing the cut-out back ...");
    EXPECT_EQ(submittedMeanwhile, submitted);
    EXPECT_EQ(held.writes, 1);
    EXPECT_EQ(handOffs, 1);
}

TEST_F(HostMode, TheHostsQuestionBeforeApplyingDefaultsToNo)
{
    maskDisc();
    question = "The file has changed. Replace it?";
    const struct {
        QMessageBox::StandardButton answer;
        std::optional<HostResult> result;
        int handOffs;
    } cases[] = {{QMessageBox::No, std::nullopt, 0}, {QMessageBox::Yes, HostResult::Apply, 1}};
    for (const auto& [answer, result, handOffs] : cases) {
        SCOPED_TRACE(answer);
        bool defaultIsNo = false;
        const harness::DialogAnswerer user([&](QDialog& dialog) {
            auto& box = dynamic_cast<QMessageBox&>(dialog);
            defaultIsNo = box.defaultButton() == box.button(QMessageBox::No);
            box.button(answer)->click();
        });
        EXPECT_EQ(saveAndApply(), result);
        EXPECT_EQ(user.boxes().size(), 1);
        EXPECT_EQ(user.boxes().value(0).text, question);
        EXPECT_TRUE(defaultIsNo);
        EXPECT_EQ(this->handOffs, handOffs);
    }
}

TEST_F(HostMode, CancelEndsTheWaitForAJobThatRuns)
{
    maskDisc();
    for (const bool mustComplete : {false, true}) {
        SCOPED_TRACE(mustComplete ? "a job that must complete" : "a job that may be cancelled");
        // Past the wait's box, however late it comes.
        const auto boxCame = std::make_shared<std::atomic<bool>>(false);
        auto* job = new harness::LongJob(std::chrono::seconds(3), [boxCame] { return boxCame->load(); });
        const auto cancelled = job->cancelled;
        PelluxThread::instance()->submit(job, mustComplete);
        {
            const harness::DialogAnswerer user([&](QDialog& dialog) {
                *boxCame = true;
                auto* buttons = dialog.findChild<QDialogButtonBox*>();
                ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Cancel));
                buttons->button(QDialogButtonBox::Cancel)->click();
            });
            ASSERT_EQ(saveAndApply(), std::nullopt);
        }
        EXPECT_FALSE(model().isPristine());
        settle();
        EXPECT_EQ(*cancelled, !mustComplete);
    }
    EXPECT_EQ(handOffs, 0);
    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_EQ(groundAlpha(), 0);
}

// A stroke over nothing to erase leaves a step that changed nothing, and so does its undo: Close asked
// whether to discard the changes, and the host heard that there were some. The undo of a stroke that changed
// the masks leaves a step to redo, which is work to lose.
TEST_F(HostMode, StepsThatChangedNothingAreNoChangesToDiscard)
{
    choose("Erase Local Brush");
    drag({8, 8}, {8, 50});
    ASSERT_EQ(model().numUndo(), 1u);
    ASSERT_EQ(model().statusAt({8, 30}), PxStUnassigned);
    for (const char* step : {"Undo", "Redo", "Undo"}) {
        SCOPED_TRACE(step);
        choose(step);
        result.reset();
        const harness::DialogAnswerer user(QMessageBox::Cancel);
        EXPECT_TRUE(window().okToLoseWork());
        EXPECT_TRUE(user.boxes().isEmpty());
        EXPECT_EQ(result, HostResult::Unedited);
    }

    choose("Delete Local Brush");
    drag({8, 8}, {8, 50});
    choose("Undo");
    ASSERT_EQ(model().statusAt({8, 30}), PxStUnassigned);
    const harness::DialogAnswerer user(QMessageBox::Cancel);
    EXPECT_FALSE(window().okToLoseWork());
    EXPECT_EQ(user.boxes().size(), 1);
}

// Save and Apply took such steps for edits, and said that there was no cut-out to apply yet where the window
// should end as unedited, as Close does.
TEST_F(HostMode, SaveAndApplyAfterStepsThatChangedNothingEndsUnedited)
{
    const std::vector<std::vector<const char*>> cases = {{}, {"Undo"}, {"Undo", "Redo"}};
    for (const auto& steps : cases) {
        SCOPED_TRACE(steps.size());
        quit();
        start();
        settle();
        choose("Erase Local Brush");
        drag({8, 8}, {8, 50});
        for (const char* step : steps)
            choose(step);
        ASSERT_EQ(model().numUndo() + model().numRedo(), 1u);
        result.reset();
        const harness::DialogAnswerer user(QMessageBox::Cancel);
        EXPECT_EQ(saveAndApply(), HostResult::Unedited);
        EXPECT_TRUE(user.boxes().isEmpty()) << user.boxes().value(0).text.toStdString();
    }
    EXPECT_EQ(handOffs, 0);
}

using PluginMenu = WindowFixture;

TEST_F(PluginMenu, WithoutTheBundlesItWarnsAndCarriesOn)
{
    start();
    const harness::DialogAnswerer user;
    choose("Enable Plug-ins ...");

    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_EQ(user.boxes()[0].title, "Plug-in not found");
    EXPECT_FALSE(window().findChild<QDialog*>("LinkPlugin"));
}
