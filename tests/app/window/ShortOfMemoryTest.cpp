// Where memory runs out and the engine survives it, the window goes on and says only what is so.

#include "app/harness/ScriptedCommand.h"
#include "app/panels/Controls.h"
#include "app/window/WindowFixture.h"
#include "common/FailingAllocations.h"

#include "document/SegmentationStuff.h"
#include "document/commands/PxCmdAnalyseImage.h"
#include "panels/ImageEdgeFinder.h"

#include <QAbstractButton>
#include <QStatusBar>

#include <functional>

namespace {

/// Finds the image's edges on an engine thread that has no memory left.
struct StarvedAnalysis : PxCmdAnalyseImage {
    StarvedAnalysis() : PxCmdAnalyseImage(&model(), nullptr, model().imageSegmentationStuff()) {}

    void execute() override
    {
        const StarvedThread noMemory;
        PxCmdAnalyseImage::execute();
    }

    static WkModel& model() { return *WkModel::theModel(); }
};

const QString Shortage =
    "There was not enough memory to find the edges in the image. They are looked for again "
    "at the next stroke that follows edges, at Create Cut-Out, or when you press Apply in "
    "the Edge Finding options.";

void waitForAnswers()
{
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
}

/// The texts of the message boxes that the user has answered since the last call.
QStringList takeBoxes(const harness::DialogAnswerer& user, qsizetype& seen)
{
    QStringList texts;
    for (; seen < user.boxes().size(); ++seen)
        texts << user.boxes()[seen].text;
    return texts;
}

/// The two ways that ask for the edges again, each given by name.
using Doors = QList<std::pair<const char*, std::function<void()>>>;

struct ShortOfMemory : WindowFixture {
    static Doors doorsThatNeedEdges()
    {
        return {
            {"a stroke that follows edges",
             [] {
                 action("Delete Local Brush").trigger();
                 QTest::mousePress(&canvas(), Qt::LeftButton, {}, onCanvas({8, 8}));
                 QTest::mouseMove(&canvas(), onCanvas({8, 50}));
                 QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, onCanvas({8, 50}));
             }},
            {"Create Cut-Out", [] { action("Create Cut-Out").trigger(); }},
        };
    }

    /// Leaves the image's edges unfound for lack of memory, awaiting their next try.
    static void runOutOfMemory(const SegmentationStuff& edges)
    {
        PelluxThread::instance()->submit(new StarvedAnalysis);
        settle();
        waitForAnswers();
        ASSERT_TRUE(edges.awaitsAnotherTry());
    }

    /// Has `use` ask for the edges again, and cancels that try in the status line while it still waits its
    /// turn; `whileWaiting` looks at the window before.
    static void cancelTheNextTry(const SegmentationStuff& edges, const std::function<void()>& use,
                                 const std::function<void()>& whileWaiting = {})
    {
        {
            const harness::QueueBlocker busy;
            use();
            QCoreApplication::processEvents();
            ASSERT_TRUE(edges.pendingAnalysis());
            if (whileWaiting)
                whileWaiting();
            PelluxThread::instance()->cancelCommandsSlot();
        }
        settle();
    }
};

TEST_F(ShortOfMemory, EdgesThatRanOutOfMemoryAreFoundAgainByTheNextThatNeedsThem)
{
    const QList<std::pair<const char*, std::function<void()>>> doors{
        {"a stroke that follows edges",
         [] {
             choose("Delete Local Brush");
             drag({8, 8}, {8, 50});
         }},
        {"Create Cut-Out", [] { choose("Create Cut-Out"); }},
        {"Apply",
         [] {
             controls::button(*window().findChild<ImageEdgeFinder*>(), "Apply").click();
             settle();
         }},
    };
    const harness::DialogAnswerer user;
    qsizetype seen = 0;
    start();
    open();
    maskDisc();
    const SegmentationStuff& edges = *model().imageSegmentationStuff();
    ASSERT_TRUE(edges.isAnalysed());

    for (const auto& [door, use] : doors) {
        SCOPED_TRACE(door);
        choose("Keep Exact Brush");
        PelluxThread::instance()->submit(new StarvedAnalysis);
        settle();
        waitForAnswers();
        ASSERT_FALSE(PelluxThread::instance()->isLibraryDead());
        EXPECT_EQ(takeBoxes(user, seen), QStringList{Shortage});
        EXPECT_FALSE(edges.isAnalysed());
        EXPECT_EQ(window().statusBar()->currentMessage(), "");
        EXPECT_TRUE(action("Create Cut-Out").isEnabled());
        EXPECT_TRUE(action("Delete Local Brush").isEnabled());

        const QSignalSpy analyses(&model(), &WkModel::imageAnalysisHasBegun);
        use();
        waitForAnswers();
        EXPECT_EQ(analyses.size(), 1);
        EXPECT_TRUE(edges.isAnalysed());
        EXPECT_EQ(takeBoxes(user, seen), QStringList());
    }
    EXPECT_EQ(model().statusAt({8, 30}), PxStBackground) << "the stroke was applied";
    EXPECT_EQ(qAlpha(model().cutoutImage()->pixel(4, 4)), 0) << "the cut-out was made";
}

// An analysis asked for again by a stroke or a cut-out ends without the panel: the panel must still learn of
// its end, or Apply stays greyed while the box tells the user to press it.
TEST_F(ShortOfMemory, ApplyIsOfferedAgainOnceAnAnalysisThatThePanelDidNotAskForEndsUnfinished)
{
    const Doors doors = doorsThatNeedEdges();
    const harness::DialogAnswerer user;
    start();
    open();
    maskDisc();
    const SegmentationStuff& edges = *model().imageSegmentationStuff();
    const QAbstractButton& apply = controls::button(*window().findChild<ImageEdgeFinder*>(), "Apply");

    for (const auto& [door, use] : doors) {
        SCOPED_TRACE(door);
        ASSERT_NO_FATAL_FAILURE(runOutOfMemory(edges));
        EXPECT_TRUE(apply.isEnabled()) << "after the analysis that ran out of memory";
        ASSERT_NO_FATAL_FAILURE(cancelTheNextTry(
            edges, use, [&] { EXPECT_FALSE(apply.isEnabled()) << "while the analysis waits"; }));
        ASSERT_FALSE(edges.pendingAnalysis());
        EXPECT_FALSE(edges.isAnalysed());
        EXPECT_TRUE(apply.isEnabled()) << "once the analysis is gone";
    }
}

// The box says that edges which ran out of memory are looked for again at the next stroke that follows
// edges or at Create Cut-Out. Where the user cancelled that next try, both were refused from then on, and
// only Apply looked for them.
TEST_F(ShortOfMemory, EdgesWhoseNextTryWasCancelledAreLookedForAgainAtTheNextThatNeedsThem)
{
    const Doors doors = doorsThatNeedEdges();
    const harness::DialogAnswerer user;
    start();
    open();
    maskDisc();
    const SegmentationStuff& edges = *model().imageSegmentationStuff();

    for (const auto& [door, use] : doors) {
        SCOPED_TRACE(door);
        ASSERT_NO_FATAL_FAILURE(runOutOfMemory(edges));
        ASSERT_NO_FATAL_FAILURE(cancelTheNextTry(edges, use));
        ASSERT_FALSE(edges.isAnalysed());
        ASSERT_TRUE(action("Delete Local Brush").isEnabled());
        ASSERT_TRUE(action("Create Cut-Out").isEnabled());

        const QSignalSpy analyses(&model(), &WkModel::imageAnalysisHasBegun);
        use();
        settle();
        waitForAnswers();
        EXPECT_EQ(analyses.size(), 1);
        EXPECT_TRUE(edges.isAnalysed());
    }
    EXPECT_EQ(qAlpha(model().cutoutImage()->pixel(4, 4)), 0) << "the cut-out was made";
}

} // namespace
