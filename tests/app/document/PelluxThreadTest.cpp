/*
 * Drives PelluxThread, a queue that runs commands on a worker thread, with scripted commands that
 * log their steps by name, so a test can compare the whole order of events. A submitted command is
 * prepared, does its work on the worker and is finished, or else ends as skipped or discarded. The
 * finishing step reaches the submitting thread through its event loop, so tests wait for the queue
 * to become idle before they check the log. Later tests make the engine die, refuse it threads or
 * file descriptors, and destroy the queue while a command runs.
 */
#include "app/harness/DocumentFixture.h"
#include "app/harness/Processes.h"
#include "app/harness/ScriptedCommand.h"
#include "support/ThreadStart.h"

#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

using harness::ScriptedCommand;

namespace {

class CommandQueue : public harness::DocumentFixture {
protected:
    // The command is handed out as a bare pointer because `submit` takes it over, even when it
    // refuses it. It writes to `steps`, which must therefore outlive it.
    ScriptedCommand* named(const char* name) { return new ScriptedCommand(name, &steps); }

    /// Reports progress until it is told to stop.
    ScriptedCommand* endless(const char* name)
    {
        ScriptedCommand* command = named(name);
        // The loop ends only on a cancel answer, so a test that submits this command must also
        // cancel it, or its wait for an idle queue cannot succeed.
        command->work = [] {
            while (commandProgressCallback(50, nullptr) != PxProgressCancel)
                std::this_thread::yield();
        };
        return command;
    }

    QStringList steps;
};

TEST_F(CommandQueue, RunsCommandsOneAtATimeInOrderOnAnotherThread)
{
    QSignalSpy emptied(&queue(), &PelluxThread::queueEmptied);
    // Starts as the test's own thread, so the comparison below also fails if the work never ran.
    std::thread::id worker = std::this_thread::get_id();
    ScriptedCommand* first = named("a");
    first->work = [&] { worker = std::this_thread::get_id(); };
    ScriptedCommand* unprepared = named("b");
    // A command that fails to prepare is logged as skipped instead of finished, and the queue goes
    // on to "c".
    unprepared->prepares = false;

    queue().submit(first);
    queue().submit(unprepared);
    queue().submit(named("c"));
    // `submit` prepares the first command before it returns. Even if the worker is already done,
    // nothing more can be logged until the event loop runs.
    EXPECT_EQ(steps, QStringList{"prepare a"});
    waitUntilIdle();

    EXPECT_EQ(steps, QStringList({"prepare a", "finish a", "prepare b", "skip b", "prepare c", "finish c"}));
    EXPECT_NE(worker, std::this_thread::get_id());
    // The signal marks the queue running dry, not the end of a command: three commands, one
    // signal.
    EXPECT_EQ(emptied.size(), 1);
    EXPECT_EQ(queue().numCmdsSubmitted(), 3u);
}

TEST_F(CommandQueue, CancelStopsTheRunningCommandAndSparesThoseThatMustComplete)
{
    // Keeps the worker busy, so that the commands behind it are still waiting when the cancel
    // comes.
    queue().submit(endless("running"));
    queue().submit(named("a"));
    ScriptedCommand* needed = named("needed");
    int answerToNeeded = -1;
    // Asks for progress after the cancel request was made. The answer must be to continue, since a
    // cancel meant for "running" must not carry over to the command after it.
    needed->work = [&] { answerToNeeded = commandProgressCallback(100, nullptr); };
    queue().submit(needed, true);
    queue().submit(named("b"));

    queue().cancelCommandsSlot();
    waitUntilIdle();

    // Waiting commands are discarded from the back, "b" before "a", during the cancel call itself.
    // "finish running" comes later, from the event loop, and "needed" keeps its place and runs.
    EXPECT_EQ(steps, QStringList({"prepare running", "discard b", "discard a", "finish running",
                                  "prepare needed", "finish needed"}));
    EXPECT_EQ(answerToNeeded, PxProgressContinue);
}

TEST_F(CommandQueue, OffersCancelOnlyWhileItWouldDoSomething)
{
    EXPECT_FALSE(queue().canCancel());
    queue().submit(endless("running"));
    EXPECT_TRUE(queue().canCancel());
    queue().cancelCommandsSlot();
    // The running command has already been told to stop and nothing waits behind it, so a second
    // cancel would change nothing. The waiting "next" below can be discarded, which makes
    // cancelling worthwhile again.
    EXPECT_FALSE(queue().canCancel());
    queue().submit(named("next"));
    EXPECT_TRUE(queue().canCancel());
    waitUntilIdle();

    queue().submit(named("needed"), true);
    // Submitted as one that must complete, the running command is exempt from cancelling.
    EXPECT_FALSE(queue().canCancel());
    waitUntilIdle();
}

TEST_F(CommandQueue, ClosureWaitsForTheFinishingStepAndRefusesNewCommands)
{
    QSignalSpy closed(&queue(), &PelluxThread::closureComplete);
    QSignalSpy emptied(&queue(), &PelluxThread::queueEmptied);
    queue().submit(named("a"));
    queue().wait(); // The worker has ended, but its finishing step has yet to be delivered.

    // False means that closing is still under way; `closureComplete` follows once "a" has
    // finished. When nothing is pending, as at the end of this test, `close` returns true at once.
    EXPECT_FALSE(queue().close());
    // The guarded pointer turns null when its object is deleted, which shows that a refused
    // command is not leaked.
    const QPointer refused = named("late");
    queue().submit(refused);
    EXPECT_FALSE(refused);
    waitUntilIdle();

    EXPECT_EQ(steps, QStringList({"prepare a", "finish a"}));
    EXPECT_EQ(closed.size(), 1);
    // An ending that completes a closure is announced as that alone, not also as an emptied queue.
    EXPECT_EQ(emptied.size(), 0);
    EXPECT_EQ(queue().numCmdsSubmitted(), 1u);
    EXPECT_TRUE(queue().close());
}

TEST_F(CommandQueue, ASlotThatSubmitsAsACommandEndsDoesNotStartTwoAtOnce)
{
    QSignalSpy emptied(&queue(), &PelluxThread::queueEmptied);
    ScriptedCommand* first = named("a");
    // `destroyed` is emitted while "a" is being deleted, between the end of one command and the
    // start of the next. A `submit` that took the queue for idle there would start "c" beside or
    // ahead of "b".
    QObject::connect(first, &QObject::destroyed, [&] { queue().submit(named("c")); });
    queue().submit(first);
    queue().submit(named("b"));
    waitUntilIdle();

    EXPECT_EQ(steps,
              QStringList({"prepare a", "finish a", "prepare b", "finish b", "prepare c", "finish c"}));
    EXPECT_EQ(emptied.size(), 1);
}

TEST_F(CommandQueue, AFatalCodeReportsDiscardsTheQueueAndRejectsLaterCommands)
{
    QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    QSignalSpy rejected(&queue(), &PelluxThread::submissionRejectedLibraryDead);
    QSignalSpy cancelling(&queue(), &PelluxThread::commandCancelling);
    ScriptedCommand* failing = named("failing");
    failing->result = PxFatalOutOfMemory;
    queue().submit(failing);
    // Marked as one that must complete, which spares it from a cancel but not from the death of
    // the engine: it is discarded below.
    queue().submit(named("needed"), true);
    waitUntilIdle();
    const QPointer late = named("late");
    queue().submit(late);

    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead[0], QVariantList({"failing", "Out of memory"}));
    EXPECT_EQ(steps, QStringList({"prepare failing", "finish failing", "discard needed"}));
    EXPECT_TRUE(cancelling.isEmpty()) << "the status line would say so for good of a command that has ended";
    EXPECT_EQ(rejected.size(), 1);
    EXPECT_FALSE(late);
    EXPECT_TRUE(queue().isIdle());
}

TEST_F(CommandQueue, AWorkerThatCannotStartEndsTheEngineAsLackOfMemoryDoes)
{
    QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    QSignalSpy started(&queue(), &PelluxThread::commandStarted);
    {
        const ScopedThreadRefusal noThreads;
        queue().submit(named("first"));
        queue().submit(named("waiting"), true);
        // Not from inside `submit`, whose caller may not bear the box that tells it.
        EXPECT_TRUE(dead.isEmpty());
        // Waits inside the scope of the refusal, so that no worker can start before the queue has
        // dealt with the failure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000))
            << steps.join(", ").toStdString();
    }
    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead[0].value(0), "first");
    EXPECT_TRUE(dead[0].value(1).toString().startsWith("Out of memory"))
        << dead[0].value(1).toString().toStdString();
    // "first" was prepared before its thread was refused, so it is skipped rather than finished.
    // "waiting" never gets as far as being prepared.
    EXPECT_EQ(steps, QStringList({"prepare first", "skip first", "discard waiting"}));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(queue().isLibraryDead());

    const QPointer late = named("late");
    queue().submit(late);
    EXPECT_FALSE(late);
}

// Short of files to open, the worker is refused as the system would refuse it, and the engine ends as it
// does then: it said that memory had run out, where memory had not.
TEST_F(CommandQueue, AWorkerShortOfOpenFilesEndsTheEngineAndSaysWhy)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    // The child process then runs the test binary afresh up to this point, instead of carrying on
    // from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto submitShortOfFiles = [&] {
        QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
        harness::leaveDescriptorsFree(0);
        queue().submit(named("first"));
        const bool idle = QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000);
        harness::leaveDescriptorsFree(64);
        std::fprintf(stderr, "%s\n",
                     !idle || dead.size() != 1
                         ? "the queue did not end the engine"
                         : qPrintable(dead[0].value(1).toString() +
                                      (queue().diedOfMemoryShortage()   ? ", of memory"
                                       : queue().diedShortOfOpenFiles() ? ", of files"
                                                                        : ", of neither")));
        // Leaves without running destructors or exit handlers, so nothing they might print can
        // follow the line that the pattern expects at the very end.
        std::_Exit(0);
    };
    EXPECT_EXIT(submitShortOfFiles(), testing::ExitedWithCode(0),
                "(^|\n)Too many open files: the engine could not start a thread, of files\n$");
}

// A command that the document can do without, as a stroke, ended the engine as well where its worker found no
// file to open: the engine then stayed lost once files could be opened again. It is now told and left undone,
// and the next command runs.
TEST_F(CommandQueue, AWorkerShortOfOpenFilesForACommandTheDocumentCanDoWithoutLeavesTheEngine)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto submitShortOfFiles = [&] {
        // A log of its own for the second command, so the steps of the refused stroke do not mix
        // with it.
        QStringList after;
        harness::leaveDescriptorsFree(0);
        auto* stroke = named("Brushing...");
        stroke->goesUndone = true;
        queue().submit(stroke);
        const bool idle = QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000);
        // Descriptors must be available again before "next" is submitted, as its worker has to
        // start for the test to show that the engine survived.
        harness::leaveDescriptorsFree(64);
        queue().submit(new ScriptedCommand("next", &after));
        const bool ran = QTest::qWaitFor([&] { return queue().isIdle() && !after.isEmpty(); }, 10'000);
        std::fprintf(stderr, "told: %s\nengine %s, next %s\n", qPrintable(host().failures.join('|')),
                     idle && !queue().isLibraryDead() ? "kept" : "lost",
                     ran ? qPrintable(after.join(", ")) : "not run");
        std::_Exit(0);
    };
    EXPECT_EXIT(submitShortOfFiles(), testing::ExitedWithCode(0),
                "(^|\n)told: Too many open files: the system could not start a thread while performing the "
                "operation: Brushing\\.\\.\\.\nengine kept, next prepare next, finish next\n$");
}

TEST_F(CommandQueue, AFailureThatTheEngineSurvivesIsToldOnceUntilTheQueueDrains)
{
    const auto failing = [&](const char* name, int code) {
        ScriptedCommand* command = named(name);
        command->result = code;
        return command;
    };
    {
        // All seven commands are queued within this scope, so they count as one run of the queue
        // without a drain in between.
        const harness::QueueBlocker blocker;
        for (int stroke = 0; stroke < 3; ++stroke)
            queue().submit(failing("Brushing...", PxBadStatusImage));
        queue().submit(failing("Cleaning...", PxBadStatusImage));
        queue().submit(failing("Brushing...", PxNotAnalysed));
        queue().submit(named("Undoing..."));
        queue().submit(failing("Brushing...", PxBadStatusImage));
    }
    waitUntilIdle();
    // Four strokes fail with the same code and are told once. A different command with that code,
    // and the same command with another code, are each told separately: 1 + 1 + 1 = 3. The success
    // of "Undoing..." does not reset this.
    ASSERT_EQ(host().failures.size(), 3) << host().failures.join('\n').toStdString();
    EXPECT_TRUE(host().failures[0].startsWith("Brushing failed"));
    EXPECT_TRUE(host().failures[1].startsWith("Cleaning failed"));
    EXPECT_NE(host().failures[2], host().failures[0]);
    EXPECT_FALSE(queue().isLibraryDead());

    // The queue has drained since, so the same failure is told anew, in the same words.
    queue().submit(failing("Brushing...", PxBadStatusImage));
    waitUntilIdle();
    EXPECT_EQ(host().failures.size(), 4);
    EXPECT_EQ(host().failures[3], host().failures[0]);
}

TEST(CommandResult, LackOfMemoryAndAFaultAreFatalAndTheOtherFailuresAreTold)
{
    const QMap<int, QString> fatal{
        {3, "Out of memory"}, {4, "Pellux library fault"}, {5, "Pellux library fault"}, {8, "Out of memory"}};
    const QSet<int> told{PxBadSession, PxBadContext, PxBadStatusImage, PxNotAnalysed};
    // For codes in neither table both texts must stay empty: `fatal.value` yields an empty string
    // for a missing key, and `finish` must not throw.
    for (int code = -1; code <= 11; ++code) {
        ScriptedCommand command("Auto-Filling...");
        command.result = code;
        QString message;
        try {
            command.finish();
        } catch (const PelluxCommand::Error& error) {
            EXPECT_EQ(error.code, code);
            message = error.message;
        }
        EXPECT_EQ(message, fatal.value(code)) << code;
        EXPECT_EQ(command.failure().startsWith("Auto-Filling failed because"), told.contains(code)) << code;
        // Fatal codes leave `failure` empty as well, so a result is reported by the exception or
        // by this text, not by both.
        EXPECT_EQ(command.failure().isEmpty(), !told.contains(code)) << code;
    }
    WkModel::destroyInstance();
}

TEST(CommandQueueLife, DestructionStopsTheRunningCommandAndDeletesTheRest)
{
    auto queue = std::make_unique<PelluxThread>();
    // Written on the worker and read on the test's thread, hence atomic.
    std::atomic<bool> stopped = false;
    auto* running = new ScriptedCommand("running");
    running->work = [&] {
        while (commandProgressCallback(0, nullptr) != PxProgressCancel)
            std::this_thread::yield();
        stopped = true;
    };
    const QPointer waiting = new ScriptedCommand("waiting");
    // Even a command that must complete is told to stop when the queue is destroyed.
    queue->submit(running, true);
    queue->submit(waiting);

    // Has to block until the worker has left its loop, because the work refers to `stopped` on
    // this stack.
    queue.reset();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(waiting);
    EXPECT_EQ(PelluxThread::instance(), nullptr);
    WkModel::destroyInstance();
}

} // namespace
