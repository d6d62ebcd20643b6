#include "app/window/WindowFixture.h"
#include "document/commands/PxCmdInit.h"
#include "support/ThreadStart.h"

#include <QSignalSpy>
#include <QStatusBar>

#include <optional>

namespace {

class EngineThreadWait : public WindowFixture {};

// The context of a picture that opens, refused a thread, ended the engine for the rest of the run. It now
// waits for one, and the status line says so meanwhile, until the system gives it one.
TEST_F(EngineThreadWait, TheStatusLineSaysWhatWaitsForAThreadUntilItRuns)
{
    start();
    PelluxThread& queue = *PelluxThread::instance();
    QSignalSpy dead(&queue, &PelluxThread::deadLibrary);
    std::optional<ScopedThreadRefusal> noThreads;
    QStringList shown;
    const QObject watcher;
    QObject::connect(&queue, &PelluxThread::stateChanged, &watcher, [&] {
        if (shown.isEmpty() && !noThreads && qobject_cast<PxCmdInit*>(queue.currentCommand()))
            noThreads.emplace();
    });
    QObject::connect(&queue, &PelluxThread::commandAwaitsThread, &watcher, [&] {
        shown.append(window().statusBar()->currentMessage());
        if (shown.size() == 3)
            noThreads.reset();
    });
    open();
    EXPECT_TRUE(dead.isEmpty());
    EXPECT_EQ(shown.join('|').toStdString(),
              QStringList(3, "Waiting for the system to give the engine a thread: Initializing...")
                  .join('|')
                  .toStdString());
    EXPECT_NE(model().rootSession(), nullptr);
    maskDisc();
    EXPECT_EQ(model().statusAt({4, 4}), PxStBackground);
}

} // namespace
