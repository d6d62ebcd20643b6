#pragma once

#include "pellux.h"
#include "utility/PxInProgress.h"

#include <atomic>
#include <chrono>
#include <ostream>
#include <vector>

namespace harness {

/// While one lives, time passes for the progress throttle only in fixed steps: `step` at every look at
/// the clock. With the default every report reaches the callback; with 0 only those of completion do.
class SteppingClock {
public:
    explicit SteppingClock(std::chrono::microseconds step = std::chrono::seconds(1))
        : previous_(PxInProgress::setClock(&now))
    {
        step_ = step.count();
    }
    ~SteppingClock() { PxInProgress::setClock(previous_); }
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;

    void advance(std::chrono::microseconds time) { microseconds_ += time.count(); }

private:
    static PxInProgress::TimePoint now()
    {
        return PxInProgress::TimePoint(std::chrono::microseconds(microseconds_ += step_));
    }

    static inline std::atomic<long long> microseconds_ = 0;
    static inline std::atomic<long long> step_ = 0;
    PxInProgress::Clock previous_;
};

/// Records what a progress callback is told. Pass `Reports::callback, &reports` to an entry.
struct Reports {
    static constexpr int never = -1;

    /// From this call on (counting from 0) the callback asks to stop.
    int cancelAt = never;
    std::vector<int> percents{};
    /// Where each percent is also written as "@percent" on a line of its own, if anywhere: beside the
    /// engine's trace, it shows which stage reported it.
    std::ostream* echo = nullptr;

    bool askedToStop() const { return cancelAt != never && int(percents.size()) > cancelAt; }

    static int callback(unsigned char percent, void* userData)
    {
        auto& reports = *static_cast<Reports*>(userData);
        reports.percents.push_back(percent);
        if (reports.echo)
            *reports.echo << '@' << int(percent) << '\n';
        return reports.askedToStop() ? PxProgressCancel : PxProgressContinue;
    }
};

} // namespace harness
