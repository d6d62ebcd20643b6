#include "app/harness/Dialogs.h"
#include "app/window/WindowFixture.h"
#include "document/commands/PxCmdInit.h"
#include "support/ThreadStart.h"
#include "window/EngineWait.h"

#include <QLabel>
#include <QTimer>

#include <optional>

namespace {

class EngineWaitWords : public WindowFixture {};

/// The words of the box's labels, in order.
QStringList labelsOf(const QDialog& box)
{
    QStringList words;
    for (const QLabel* label : box.findChildren<QLabel*>())
        words << label->text();
    return words;
}

// A wait for the engine whose command waited for the system to give it a thread named the command as
// though it ran ("Initializing..."). The box now says what it waits for, as the status line does, and
// names the command again once it runs.
TEST_F(EngineWaitWords, TheWaitBoxSaysThatTheCommandWaitsForAThread)
{
    start();
    PelluxThread& queue = *PelluxThread::instance();
    std::optional<ScopedThreadRefusal> noThreads;
    const QObject watcher;
    QObject::connect(&queue, &PelluxThread::stateChanged, &watcher, [&] {
        if (!noThreads && qobject_cast<PxCmdInit*>(queue.currentCommand()))
            noThreads.emplace();
    });
    QStringList atTheBox, onceItRuns;
    bool waited = false;
    const harness::DialogAnswerer user([&](QDialog& box) {
        if (box.objectName() != "engineWait")
            return box.reject();
        // Asked again while the box is up, which the wait closes itself.
        if (!atTheBox.isEmpty())
            return;
        atTheBox = labelsOf(box);
        // The system gives a thread a moment later.
        QTimer::singleShot(300, &box, [&] { noThreads.reset(); });
        QObject::connect(&queue, &PelluxThread::commandStarted, &box, [&] {
            if (onceItRuns.isEmpty())
                onceItRuns = labelsOf(box);
        });
    });
    bool asked = false;
    QObject::connect(&queue, &PelluxThread::commandAwaitsThread, &watcher, [&] {
        if (!std::exchange(asked, true))
            QTimer::singleShot(0, &window(),
                               [&] { waited = waitForEngine(queue, window(), "Exiting waits for:"); });
    });
    open();
    settle();

    EXPECT_TRUE(waited);
    EXPECT_EQ(atTheBox.join('|').toStdString(),
              "Exiting waits for:|Waiting for the system to give the engine a thread: Initializing...");
    EXPECT_EQ(onceItRuns.join('|').toStdString(), "Exiting waits for:|Initializing...");
    EXPECT_NE(model().rootSession(), nullptr);
}

} // namespace
