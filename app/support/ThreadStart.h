#pragma once

#include <QThread>

/// Starts `thread` at `priority`, and answers whether it runs or has run already. The system may have no
/// thread to spare, for lack of memory or of processes; the toolkit then only warns and leaves the thread
/// idle, and nothing it was to do happens. A caller that hears false does that work itself or fails it, and
/// waits for no signal from the thread.
bool startThread(QThread& thread, QThread::Priority priority = QThread::InheritPriority);

/// While it lives, `startThread` refuses every thread, as a system without threads to spare would. For tests.
class ScopedThreadRefusal {
public:
    ScopedThreadRefusal();
    ~ScopedThreadRefusal();
    ScopedThreadRefusal(const ScopedThreadRefusal&) = delete;
    ScopedThreadRefusal& operator=(const ScopedThreadRefusal&) = delete;
};
