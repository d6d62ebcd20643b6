#pragma once

// The engine's worker threads. None outlives the call that started it, whatever is thrown.

#include "utility/Progress.h"
#include "utility/Rect.h"

#include <cstddef>
#include <functional>

namespace tarvik::utility::threads {

/// The number of processors that this process may run on; at least 1.
int nCPUs();

/// How many threads are worth starting for heavy work on so many pixels: 1 .. nCPUs().
int workersFor(std::size_t pixels);

/// Makes nCPUs() answer `count` for as long as it lives. For tests and benchmarks.
class ScopedCPUCount {
public:
    explicit ScopedCPUCount(int count);
    ~ScopedCPUCount();
    ScopedCPUCount(const ScopedCPUCount&) = delete;
    ScopedCPUCount& operator=(const ScopedCPUCount&) = delete;

private:
    int previous_;
};

/// While it lives, only `spare` more workers start; the system is taken to refuse the others, as one short of
/// memory or processes does. Whatever a worker would have done, the threads there are do. For tests.
class ScopedThreadShortage {
public:
    explicit ScopedThreadShortage(int spare);
    ~ScopedThreadShortage();
    ScopedThreadShortage(const ScopedThreadShortage&) = delete;
    ScopedThreadShortage& operator=(const ScopedThreadShortage&) = delete;

private:
    int previous_;
};

using Task = std::function<void(int index)>;

/// Calls `task` with each of 0 .. count - 1, on up to `workerCount` threads of which the caller's is one.
///
/// To the caller it is an ordinary loop: only the calling thread reports to `progress` (the share of the
/// tasks handed out, before each task it takes), and the first exception stops the handing out and is
/// passed on unchanged. Called from inside a task, it simply runs on that thread.
void parallelFor(int count, const Task& task, Progress progress = {}, int workerCount = nCPUs());

/// parallelFor() over bands of whole rows that together cover `domain`. A small domain makes one band,
/// so there is no need to test whether threads would pay.
void parallelBands(const Rect& domain, const std::function<void(const Rect& band)>& task,
                   Progress progress = {});

/// What runStage() throws, as a `const char*`, when a worker has failed.
inline constexpr const char* workerFailure = "Unhandled exception in worker thread.";

/// A stage of the analysis: calls `task` with each of 0 .. count - 1 on at most `workerCount` new threads,
/// while the caller waits.
///
/// `onHandOut`, if given, is called with each index as it is handed out, one call at a time; it is the place
/// to report progress. A worker's first index is taken on the calling thread, and what is thrown there passes
/// unchanged. On a worker, PxExCancel and std::bad_alloc are passed on and anything else becomes
/// `workerFailure`.
void runStage(int workerCount, int count, const Task& task, const Task& onHandOut = {});

} // namespace tarvik::utility::threads
