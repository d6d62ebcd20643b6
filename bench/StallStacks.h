#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <pthread.h>
#include <thread>
#include <vector>

#include <execinfo.h>
#include <time.h>

/// Samples the stack of the thread that makes it whenever its event loop has stood still for a while, and
/// writes to standard error, for each stretch longer than `threshold`, how long it was and the stacks that
/// the samples found, the most frequent first. Frames in the program itself come as offsets, for
/// `addr2line -f -C -e PROGRAM`.
class StallStacks {
public:
    explicit StallStacks(std::chrono::milliseconds threshold)
        : threshold_(threshold), watched_(pthread_self())
    {
        void* warmUp[1];
        backtrace(warmUp, 1); // The first call loads the unwinder, which a signal handler must not do.
        current() = this;
        struct sigaction action {};
        action.sa_handler = &StallStacks::sample;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber(), &action, nullptr);
        QObject::connect(&timer_, &QTimer::timeout, [this] { lastTurn_ = nowNs(); });
        lastTurn_ = nowNs();
        timer_.start(0);
        watcher_ = std::thread([this] { watch(); });
    }

    ~StallStacks()
    {
        stop_ = true;
        watcher_.join();
        current() = nullptr;
    }

    StallStacks(const StallStacks&) = delete;
    StallStacks& operator=(const StallStacks&) = delete;

private:
    static constexpr int depth = 48;
    using Stack = std::vector<void*>;

    static int signalNumber() { return SIGRTMIN + 3; }

    static StallStacks*& current()
    {
        static StallStacks* instance = nullptr;
        return instance;
    }

    static long long nowNs()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
    }

    static void sample(int)
    {
        StallStacks* self = current();
        if (!self)
            return;
        self->frameCount_ = backtrace(self->frames_, depth);
        self->sampled_ = true;
    }

    void watch()
    {
        constexpr long long sampleEveryNs = 5'000'000;
        constexpr long long firstSampleAfterNs = 10'000'000;
        long long stallStart = 0;
        std::map<Stack, int> stacks;
        long long lastSample = 0;
        bool pending = false;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const long long turn = lastTurn_;
            const long long now = nowNs();
            if (turn != stallStart) {
                if (stallStart != 0 && !stacks.empty())
                    report(stallStart, turn, stacks);
                stacks.clear();
                stallStart = turn;
                lastSample = 0;
            }
            if (pending && sampled_) {
                // A thread asleep in the kernel, as in fdatasync, takes the signal only as it wakes.
                ++stacks[Stack(frames_, frames_ + frameCount_)];
                pending = false;
            }
            if (pending || now - turn < firstSampleAfterNs || now - lastSample < sampleEveryNs)
                continue;
            sampled_ = false;
            pending = true;
            pthread_kill(watched_, signalNumber());
            lastSample = now;
        }
    }

    void report(long long from, long long to, const std::map<Stack, int>& stacks) const
    {
        const double seconds = double(to - from) / 1e9;
        if (seconds * 1000 < double(threshold_.count()))
            return;
        std::fprintf(stderr, "== A stretch of %.3f s from %.3f\n", seconds, double(from) / 1e9);
        std::vector<std::pair<int, const Stack*>> byCount;
        for (const auto& [stack, count] : stacks)
            byCount.emplace_back(count, &stack);
        std::ranges::sort(byCount, [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [count, stack] : byCount) {
            std::fprintf(stderr, "-- %d samples\n", count);
            std::fflush(stderr);
            backtrace_symbols_fd(stack->data(), int(stack->size()), fileno(stderr));
        }
    }

    std::chrono::milliseconds threshold_;
    pthread_t watched_;
    QTimer timer_;
    std::atomic<long long> lastTurn_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> sampled_{false};
    void* frames_[depth]{};
    int frameCount_ = 0;
    std::thread watcher_;
};
