#pragma once

#include "utility/PxInProgress.h"

#include <atomic>
#include <chrono>

/// While it lives the engine's clock races, so every progress report reaches the queue, and even the work on
/// a tiny picture can be cancelled.
class UnthrottledProgress {
public:
    ~UnthrottledProgress() { PxInProgress::setClock(usual_); }

private:
    static PxInProgress::TimePoint aSecondLater()
    {
        static std::atomic<int> seconds;
        return PxInProgress::TimePoint(std::chrono::seconds(++seconds));
    }

    PxInProgress::Clock usual_ = PxInProgress::setClock(aSecondLater);
};
