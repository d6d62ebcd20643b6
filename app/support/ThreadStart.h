#pragma once

#include <QThread>

#include <chrono>

class QThreadPool;

/// Starts `thread` at `priority`, and answers whether it runs or has run already. The system may have no
/// thread to spare, for lack of memory or of processes; the toolkit then only warns and leaves the thread
/// idle, and nothing it was to do happens. A caller that hears false does that work itself or fails it, and
/// waits for no signal from the thread.
bool startThread(QThread& thread, QThread::Priority priority = QThread::InheritPriority);

/// Gives `thread`, which is not running and runs no event loop, an event dispatcher that opens nothing, for
/// its next start. The toolkit's own opens a descriptor on the new thread as it starts, after whatever the
/// caller has checked, and ends the run with a signal where another thread, or a limit lowered from outside,
/// has taken the last one meanwhile. Such a thread's timers never fire, and events posted to its objects
/// wait.
void giveInertEventDispatcher(QThread& thread);
/// Deletes the dispatcher that `thread` was given and never ran with, as the thread itself does with one
/// that it ran with. For the owner of a thread that may have been refused, as it deletes the thread.
void dropUnusedEventDispatcher(QThread& thread);

/// Whether the system has `count` threads of the default size to spare now: starts as many side by side,
/// and joins them, which leaves their stacks to the next threads that start. For work that the toolkit hands
/// to threads of its own making, which it waits for for ever where the system refused one.
bool threadsCanStart(int count);

/// While it lives, `startThread` refuses every thread, as a system without threads to spare would. For tests.
class ScopedThreadRefusal {
public:
    ScopedThreadRefusal();
    ~ScopedThreadRefusal();
    ScopedThreadRefusal(const ScopedThreadRefusal&) = delete;
    ScopedThreadRefusal& operator=(const ScopedThreadRefusal&) = delete;
};

/// While it lives, `startThread` takes every file that may still be opened right after it has seen that one
/// may, as another thread or a limit lowered from outside may take the last one then, and holds them until
/// the last such scope ends. For tests.
class ScopedFilesTakenAfterCheck {
public:
    ScopedFilesTakenAfterCheck();
    ~ScopedFilesTakenAfterCheck();
    ScopedFilesTakenAfterCheck(const ScopedFilesTakenAfterCheck&) = delete;
    ScopedFilesTakenAfterCheck& operator=(const ScopedFilesTakenAfterCheck&) = delete;
};

/// The toolkit converts and scales large pictures on the threads of its global pool, and waits for ever for a
/// thread of that pool that could not be started. So the pool starts `count` threads while there is room, and
/// keeps them for the rest of the run: it never needs another. False when they did not all start within
/// `patience`; the pool then waits for ever for the rest, and so would the end of the run.
bool keepPoolThreads(QThreadPool& pool, int count,
                     std::chrono::milliseconds patience = std::chrono::seconds(10));

/// The toolkit's global pool as the application keeps it for the whole run: as many threads as its
/// conversions use, with stacks of their size, all started now. False as `keepPoolThreads` answers it.
bool keepToolkitThreads();

/// With the first window that it shows, the toolkit may start a thread of its own that speaks to the services
/// of the desktop, such as those for accessibility, and then waits for an answer from it: for ever when the
/// system refused it. So that thread is started now, once one has been seen to start. False when none could.
bool startToolkitServiceThread();
