#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/Processes.h"
#include "document/commands/PxCmdBeginSession.h"
#include "document/commands/PxCmdBeginSubSession.h"
#include "document/commands/PxCmdDeleteStatusImage.h"
#include "document/commands/PxCmdEndSession.h"
#include "document/commands/PxCmdFinish.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/commands/PxCmdInit.h"
#include "document/commands/PxCmdNewStatusImage.h"
#include "document/commands/PxCmdProtect.h"
#include "support/ThreadStart.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

class RefusedThreads : public harness::DocumentFixture {
protected:
    void SetUp() override { open(); }

    bool settle()
    {
        return QTest::qWaitFor([&] { return queue().isIdle() || queue().isLibraryDead(); }, 20'000);
    }

    static bool isMarked(ImagePointF point, PxPixelStatus mark) { return model().statusAt(point) & mark; }
};

/// While it lives, the system gives no thread to the commands that `refused` picks as the queue launches
/// them, and, unless `always`, to their first try alone: the refusal ends as soon as that try has been
/// made, as a shortage that another program ends.
class PickedRefusal {
public:
    PickedRefusal(PelluxThread& queue, std::function<bool(const PelluxCommand&)> refused, bool always = false)
    {
        QObject::connect(&queue, &PelluxThread::stateChanged, &watcher_, [this, &queue, refused, always] {
            const PelluxCommand* current = queue.currentCommand();
            if (!current || !refused(*current)) {
                refusal_.reset();
                return;
            }
            if (refusal_ || (tried_ && !always))
                return;
            tried_ = true;
            refusal_.emplace();
            // Ahead of the queue's own step that follows the refusal.
            if (!always)
                QTimer::singleShot(0, &watcher_, [this] { refusal_.reset(); });
        });
    }
    bool tried() const { return tried_; }

private:
    QObject watcher_;
    bool tried_ = false;
    std::optional<ScopedThreadRefusal> refusal_;
};

template <typename Command>
bool isA(const PelluxCommand& command)
{
    return qobject_cast<const Command*>(&command) != nullptr;
}

/// The end of the root session, not of a patch's.
bool endsRootSession(const PelluxCommand& command)
{
    return isA<PxCmdEndSession>(command) && !command.mayBeOwed();
}

// The commands that make a document's context, begin its session and end them, refused a thread, ended the
// engine for the rest of the run: at an opening, once the new document was in; at a change of Workspace
// Resolution, once the old session had gone; at a close. Each now waits for a thread, with what was asked
// for after it waiting behind it, and the engine goes on with the document as asked.
TEST_F(RefusedThreads, SessionsAndContextsWaitForAThreadAndTheEngineGoesOn)
{
    const harness::DialogAnswerer user(QMessageBox::Yes);
    struct Case {
        const char* name;
        bool (*refused)(const PelluxCommand&);
        std::function<void()> act;
        int resolution;
    };
    const auto reopen = [this] { startOpening(); };
    const auto halve = [] { model().setResolution(2); };
    const auto closeAndOpen = [this] {
        model().closeImage();
        startOpening();
    };
    const std::vector<Case> cases = {
        {"opening: context", isA<PxCmdInit>, reopen, 1},
        {"opening: status image", isA<PxCmdNewStatusImage>, reopen, 1},
        {"opening: session", isA<PxCmdBeginSession>, reopen, 1},
        {"resolution: old session's end", endsRootSession, halve, 2},
        {"resolution: old status image", isA<PxCmdDeleteStatusImage>, halve, 2},
        {"resolution: new status image", isA<PxCmdNewStatusImage>, halve, 2},
        {"resolution: new session", isA<PxCmdBeginSession>, halve, 2},
        {"resolution: a patch's new sub-session", isA<PxCmdBeginSubSession>, halve, 2},
        {"closing: session's end", endsRootSession, closeAndOpen, 1},
        {"closing: context", isA<PxCmdFinish>, closeAndOpen, 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        open();
        addRectPatch({0, 0, 20, 20})->setProtected(true);
        model().setActiveRegion(nullptr);
        paint(PxStBackground, {70, 50}, {90, 50});
        QSignalSpy awaited(&queue(), &PelluxThread::commandAwaitsThread);
        bool settled = false;
        {
            const PickedRefusal refusal(queue(), each.refused);
            each.act();
            settled = settle();
            ASSERT_TRUE(refusal.tried());
        }
        ASSERT_TRUE(settled);
        ASSERT_FALSE(queue().isLibraryDead());
        EXPECT_EQ(awaited.size(), 1);
        EXPECT_TRUE(host().failures.isEmpty()) << host().failures.join('\n').toStdString();
        EXPECT_EQ(model().resolution(), each.resolution);
        EXPECT_NE(model().rootSession(), nullptr);
        // A change of resolution keeps the patch, with its sub-session and its protection.
        if (each.resolution == 2) {
            ASSERT_EQ(model().regions().size(), 1);
            EXPECT_NE(model().regions().front()->segmentationStuff().sessionHandle(), nullptr);
            EXPECT_EQ(countStatus(PxStProtected), 100);
        }
        paint(PxStForeground, {10, 50}, {40, 50});
        EXPECT_FALSE(queue().isLibraryDead());
        EXPECT_TRUE(isMarked({20, 50}, PxStForeground));
        host().failures.clear();
        model().closeImage();
        waitUntilIdle();
    }
}

// Where no thread comes, the engine ends as it did before, told, once it has waited a few seconds: the window
// is not left waiting for ever on a document that could not be saved meanwhile.
TEST_F(RefusedThreads, ACommandThatTheEngineCannotDoWithoutEndsTheEngineWhereNoThreadComes)
{
    QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    QSignalSpy awaited(&queue(), &PelluxThread::commandAwaitsThread);
    {
        const PickedRefusal refusal(queue(), isA<PxCmdInit>, true);
        startOpening();
        ASSERT_TRUE(settle());
    }
    EXPECT_TRUE(queue().isLibraryDead());
    EXPECT_GT(awaited.size(), 1) << "it was not tried again";
    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead.front().at(1).toString().toStdString(),
              "Out of memory: the system could not start a thread");
    EXPECT_TRUE(queue().diedOfMemoryShortage());
}

// An edit that waited behind work owed, whose repayment the system refused a thread in turn, was refused
// as for lack of memory even where it was the files that had run out. And the work owed was told as an
// operation that failed, though it is done again ahead of the next one.
TEST_F(RefusedThreads, AnEditHeldBackBehindWorkOwedIsToldWhatRanOutAndTheWorkOwedThatItWillBeDone)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "They need files of their own to open.";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WkRegion* patch = addRectPatch({0, 0, 20, 20});
    waitUntilIdle();
    const auto refused = [&] {
        harness::leaveDescriptorsFree(0);
        model().removeRegion(patch);
        const bool owed = QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000);
        queue().submit(newBrushCommand(PxStForeground, {10, 50}, {40, 50}));
        const bool refusedAgain = QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000);
        harness::leaveDescriptorsFree(64);
        std::fprintf(stderr, "told: %s\nsettled %d %d, engine %s\n",
                     qUtf8Printable(host().failures.join('|')), owed, refusedAgain,
                     queue().isLibraryDead() ? "lost" : "kept");
        std::_Exit(0);
    };
    const std::string prefix =
        "Too many open files: the system could not start a thread while performing the "
        "operation: ";
    EXPECT_EXIT(refused(), testing::ExitedWithCode(0),
                "(^|\n)told: (" + prefix + "Ending Session\\.\\.\\. It will be tried again before the next " +
                    "operation\\.\\|){2}" + prefix + "Brushing\\.\\.\\.\nsettled 1 1, engine kept\n$");
}

// A cut-out reads the marks that a repayment refused again has still to put right, as an edit does, and is
// refused with it rather than rendered from them.
TEST_F(RefusedThreads, ACutOutWaitsForTheMarksOwedAheadOfIt)
{
    openAnalysed();
    maskDisc();
    WkRegion* kept = addRectPatch({0, 0, 20, 20});
    WkRegion* freed = addRectPatch({60, 0, 20, 20});
    kept->setProtected(true);
    freed->setProtected(true);
    waitUntilIdle();
    const QImage before = model().cutoutImage()->copy();
    {
        // Every protection put again, the first time and as it is repaid, but the cut-out gets its thread.
        const PickedRefusal refusal(queue(), isA<PxCmdProtect>, true);
        freed->setProtected(false);
        ASSERT_TRUE(settle());
        ASSERT_FALSE(queue().isLibraryDead());
        host().failures.clear();
        cutOut();
    }
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_EQ(
        host().failures.join('|').toStdString(),
        "Out of memory: the system could not start a thread while performing the operation: Protecting "
        "Patch... It will be tried again before the next operation.|Out of memory: the system could not "
        "start a thread while performing the operation: Creating Cut-out...");
    EXPECT_EQ(*model().cutoutImage(), before) << "rendered without the marks owed";

    cutOut();
    EXPECT_EQ(countStatus(PxStProtected), 400);
    EXPECT_NE(*model().cutoutImage(), before);
}

} // namespace
