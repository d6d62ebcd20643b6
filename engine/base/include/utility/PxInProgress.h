#pragma once

#include "pellux.h"
#include "utility/Progress.h"

#include <chrono>
#include <string>

/// The progress sink of one operation. It passes reports on to the caller's callback, at most ten times a
/// second and always at completion, and turns the first request to stop into PxExCancel.
class PxInProgress : public tarvik::utility::KaUI {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = TimePoint (*)();

    /// Calls nothing yet. `callback` may be null; `name` must be a constant text.
    PxInProgress(PxProgressCallback callback, void* userData, const char* name, bool cancellable);
    /// Reports 100 unless that was done or the operation was cancelled, then flushes the message log.
    ~PxInProgress() override;
    PxInProgress(const PxInProgress&) = delete;
    PxInProgress& operator=(const PxInProgress&) = delete;

    void progress(float fraction, const std::string& message) override;

    const char* name() const { return name_; }

    /// Hears no more requests to stop: the work is done but for handing it over, and a cancel would come too
    /// late to take it back.
    void endCancelling() { cancellable_ = false; }

    /// Flushes the message log now, and has the end of the sink do nothing.
    void makeDormant();

    /// Hands the engine's message log to the message callback, if one is installed.
    static void flushLog();

    /// Installs the process-wide message callback and returns the previous one.
    static PxMessageCallback setMessageCallback(PxMessageCallback callback);

    /// Replaces the clock that every sink's throttle reads, for tests. Returns the previous one.
    static Clock setClock(Clock clock);

private:
    PxProgressCallback callback_;
    void* userData_;
    const char* name_;
    bool cancellable_;
    bool cancelled_ = false;
    bool active_ = true;
    float fraction_ = 0;
    TimePoint lastCallbackTime_;
};
