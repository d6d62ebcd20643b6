#include "image/OrderedBands.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

int processorCount()
{
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
#endif
    return std::max(1, int(std::thread::hardware_concurrency()));
}

std::thread startHelperThread(std::function<void()> work)
{
    return std::thread(std::move(work));
}

std::size_t helperStackBytes()
{
    constexpr std::size_t usualStack = std::size_t(8) << 20;
#ifdef __linux__
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) == 0) {
        std::size_t stack = 0;
        std::size_t guard = 0;
        const bool told = pthread_attr_getstacksize(&defaults, &stack) == 0 &&
                          pthread_attr_getguardsize(&defaults, &guard) == 0 && stack > 0;
        pthread_attr_destroy(&defaults);
        if (told)
            return stack + guard;
    }
#endif
    return usualStack;
}

namespace {

/// What the caller and the helpers share: which band is handed out next, which are made, which is taken.
class Counter {
public:
    explicit Counter(const OrderedBands& work)
        : work_(work), made_(std::size_t(work.count), false), givenBack_(std::size_t(work.count), false)
    {}

    /// The next band to make: a band that a helper gave back, or the next in order when the bound on bands
    /// in flight allows one; none when all are handed out or the work has failed. A helper, which `waits` for
    /// room, gets none once one has found no room for its band: from then on the caller makes and takes the
    /// bands alone, as a band made while it takes one would take the room that the taking needs.
    std::optional<int> handOut(bool waits)
    {
        std::unique_lock lock(mutex_);
        if (waits)
            changed_.wait(lock, [this] { return stopped() || hasRoom() || short_; });
        if (stopped() || !hasRoom() || (waits && short_))
            return std::nullopt;
        if (givenBackCount_ > 0) {
            // Below `next_`, and so within the bound.
            const auto band =
                std::size_t(std::find(givenBack_.begin(), givenBack_.end(), true) - givenBack_.begin());
            givenBack_[band] = false;
            --givenBackCount_;
            return int(band);
        }
        return next_++;
    }

    /// Counts a helper from before it starts until it ends or gives way, so that the caller makes the bands
    /// itself once none helps.
    void enlist()
    {
        const std::lock_guard lock(mutex_);
        ++helping_;
    }

    void stopHelping()
    {
        const std::lock_guard lock(mutex_);
        --helping_;
        changed_.notify_all();
    }

    void made(int band)
    {
        const std::lock_guard lock(mutex_);
        made_[std::size_t(band)] = true;
        changed_.notify_all();
    }

    void fail(std::exception_ptr failure)
    {
        const std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::move(failure);
        changed_.notify_all();
    }

    /// Helpers make bands until there are none left, or until one finds no room for its band where the work
    /// lets it give way.
    void help() noexcept
    {
        try {
            while (const std::optional<int> band = handOut(true)) {
                try {
                    work_.make(*band);
                } catch (const std::bad_alloc&) {
                    if (!work_.helpersGiveWayShortOfMemory)
                        throw;
                    giveBack(*band);
                    break;
                }
                made(*band);
            }
        } catch (...) {
            fail(std::current_exception());
        }
        stopHelping();
    }

    /// The caller takes each band in turn. Where no helper has started, or none helps any longer, it makes
    /// each itself, once `letHelpersGo` has given back the room of their threads.
    void lead(const std::function<void()>& letHelpersGo)
    {
        try {
            bool helpersGone = false;
            for (int band = 0; band < work_.count; ++band) {
                while (!isMade(band) || (isShort() && !isAlone())) {
                    const bool alone = isAlone();
                    if (alone && !helpersGone) {
                        // Their stacks are held until they are joined.
                        letHelpersGo();
                        helpersGone = true;
                    }
                    if (const std::optional<int> own = alone ? handOut(false) : std::nullopt) {
                        work_.make(*own);
                        made(*own);
                    } else {
                        waitForChange(band);
                    }
                }
                if (!helpersGone && isShort()) {
                    letHelpersGo();
                    helpersGone = true;
                }
                work_.take(band);
                taken();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    /// Lets every helper go, and answers what failed first.
    std::exception_ptr finish()
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
        return failure_;
    }

private:
    bool stopped() const { return failure_ || finished_ || (next_ >= work_.count && givenBackCount_ == 0); }
    bool hasRoom() const { return givenBackCount_ > 0 || next_ < taken_ + work_.inFlight; }

    /// Allocates nothing: it follows a lack of memory.
    void giveBack(int band)
    {
        const std::lock_guard lock(mutex_);
        givenBack_[std::size_t(band)] = true;
        ++givenBackCount_;
        short_ = true;
        changed_.notify_all();
    }

    /// Whether a helper has found no room for its band.
    bool isShort()
    {
        const std::lock_guard lock(mutex_);
        return short_;
    }

    bool isAlone()
    {
        const std::lock_guard lock(mutex_);
        return helping_ == 0;
    }

    bool isMade(int band)
    {
        const std::lock_guard lock(mutex_);
        if (failure_)
            std::rethrow_exception(failure_);
        return made_[std::size_t(band)];
    }

    /// Until `band` is made or something has failed, or for a caller without helpers, a band may be handed
    /// out.
    void waitForChange(int band)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return failure_ || (made_[std::size_t(band)] && (!short_ || helping_ == 0)) ||
                   (helping_ == 0 && !stopped() && hasRoom());
        });
    }

    void taken()
    {
        const std::lock_guard lock(mutex_);
        ++taken_;
        changed_.notify_all();
    }

    const OrderedBands& work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;
    int taken_ = 0;
    std::vector<bool> made_;
    /// Handed out, and given back by a helper that found no room for it.
    std::vector<bool> givenBack_;
    int givenBackCount_ = 0;
    bool short_ = false;
    int helping_ = 0;
    std::exception_ptr failure_;
    bool finished_ = false;
};

/// Joins its threads however the caller leaves.
class Helpers {
public:
    explicit Helpers(Counter& counter) : counter_(counter) {}
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    ~Helpers()
    {
        counter_.finish();
        join();
    }

    /// Waits for those that have started to end.
    void join()
    {
        for (std::thread& thread : threads_) {
            if (thread.joinable())
                thread.join();
        }
    }

    /// Answers how many have started.
    int start(int count, const ThreadStart& start)
    {
        threads_.reserve(std::size_t(std::max(count, 0)));
        for (int helper = 0; helper < count; ++helper) {
            counter_.enlist();
            try {
                threads_.push_back(start([this] { counter_.help(); }));
            } catch (const std::system_error&) {
                counter_.stopHelping();
                break;
            } catch (const std::bad_alloc&) {
                // Not even the room to start one: the caller makes the bands alone, or runs out itself.
                counter_.stopHelping();
                break;
            }
        }
        return int(threads_.size());
    }

private:
    Counter& counter_;
    std::vector<std::thread> threads_;
};

} // namespace

void runInOrder(const OrderedBands& work, int helpers, const ThreadStart& start)
{
    Counter counter(work);
    std::exception_ptr failure;
    {
        Helpers crew(counter);
        // While there are helpers the caller only takes, so that a band that is ready never waits long.
        crew.start(work.count > 1 ? std::min(helpers, work.count) : 0, start);
        counter.lead([&crew] { crew.join(); });
        failure = counter.finish();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void runInBandsOfRows(int rowCount, int rowsPerBand,
                      const std::function<void(int firstRow, int endRow)>& rows, const ThreadStart& start)
{
    const int bands = (rowCount + rowsPerBand - 1) / rowsPerBand;
    OrderedBands work;
    work.count = bands;
    work.inFlight = bands;
    work.make = [&](int band) { rows(band * rowsPerBand, std::min(rowCount, (band + 1) * rowsPerBand)); };
    work.take = [](int) {};
    // The caller only takes, which here is nothing.
    runInOrder(work, std::min(bands, processorCount()), start);
}
