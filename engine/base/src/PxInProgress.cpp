#include "utility/PxInProgress.h"

#include "utility/Saturate.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

constexpr auto callbackInterval = std::chrono::milliseconds(100);

std::atomic<PxInProgress::Clock> currentClock{[] { return std::chrono::steady_clock::now(); }};

PxInProgress::TimePoint now()
{
    return currentClock.load(std::memory_order_relaxed)();
}

// An image may be scaled on one thread while another runs an operation. Recursive, because the
// message callback may replace itself.
std::recursive_mutex messageMutex;
PxMessageCallback messageCallback = nullptr;

} // namespace

PxInProgress::PxInProgress(PxProgressCallback callback, void* userData, const char* name, bool cancellable)
    : callback_(callback), userData_(userData), name_(name), cancellable_(cancellable),
      lastCallbackTime_(now())
{}

PxInProgress::~PxInProgress()
{
    if (!active_)
        return;
    cancellable_ = false;
    try {
        if (fraction_ < 1 && !cancelled_)
            PxInProgress::progress(1, "auto-destruct");
        flushLog();
    } catch (...) {
        // The operation is over: a callback that throws now must not end the process.
    }
}

void PxInProgress::progress(float fraction, const std::string&)
{
    fraction_ = fraction;
    if (!callback_ || (fraction != 1 && now() - lastCallbackTime_ <= callbackInterval))
        return;

    const auto percent = static_cast<unsigned char>(tarvik::utility::clampFraction(fraction) * 100);
    const int answer = callback_(percent, userData_);
    lastCallbackTime_ = now();
    if (answer == PxProgressCancel && cancellable_) {
        cancellable_ = false;
        cancelled_ = true;
        throw PxExCancel();
    }
}

void PxInProgress::makeDormant()
{
    flushLog();
    cancellable_ = false;
    active_ = false;
}

void PxInProgress::flushLog()
{
    const std::lock_guard lock(messageMutex);
    // No operation has anything to log, so the callback only learns that one has ended.
    if (messageCallback)
        messageCallback(0, 0, 0, "");
}

PxMessageCallback PxInProgress::setMessageCallback(PxMessageCallback callback)
{
    const std::lock_guard lock(messageMutex);
    return std::exchange(messageCallback, callback);
}

PxInProgress::Clock PxInProgress::setClock(Clock clock)
{
    return currentClock.exchange(clock);
}
