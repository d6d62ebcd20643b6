#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

// Work cut into bands that are made side by side and used one after the other, as the parts of a file that
// must go out in order. No thread outlives the call that started it, whatever is thrown.

/// The number of processors that this process may run on; at least 1.
int processorCount();

/// Starts a thread that runs `work`, or throws `std::system_error` where the system has none to spare.
using ThreadStart = std::function<std::thread(std::function<void()> work)>;

/// The ordinary way.
std::thread startHelperThread(std::function<void()> work);

/// The address space that the stack of a thread so started holds while it runs, its guard included.
std::size_t helperStackBytes();

struct OrderedBands {
    int count = 0;
    /// The most bands made and not yet taken; at least 1. A band `b` may be kept in slot `b % inFlight`.
    int inFlight = 1;
    /// Makes one band, on any thread.
    std::function<void(int band)> make;
    /// Takes each band on the calling thread, in ascending order, as soon as it is made.
    std::function<void(int band)> take;
    /// Whether a helper that runs out of memory while it makes a band leaves that band, and the rest of the
    /// work, to the caller alone, as the other helpers do once their bands in hand are made; the caller's own
    /// lack of memory is thrown as any failure is. So a work that has room for one band at a time, and for
    /// taking it, is done where it finds no room for one on each processor.
    /// For a `make` that may be called again for a band whose making threw, and makes the band anew.
    bool helpersGiveWayShortOfMemory = false;
};

/// Makes the bands on up to `helpers` threads besides the caller's, which takes them, and makes them too
/// where no helper could be started or every helper has given way. A helper that cannot be started leaves its
/// share to the others. The
/// first exception, from `make` or `take`, stops the handing out of bands and is thrown unchanged once every
/// helper has ended.
void runInOrder(const OrderedBands& work, int helpers, const ThreadStart& start = startHelperThread);

/// Below this many pixels, a pass over a picture's rows is quicker on the calling thread alone than with
/// helpers to start and join.
constexpr std::int64_t leastPixelsForBands = std::int64_t(1) << 21;

/// Runs `rows(firstRow, endRow)` over bands of `rowsPerBand` of the `rowCount` rows, side by side on a helper
/// for each processor, for work whose bands need nothing done in order; what `runInOrder` says of helpers
/// and exceptions holds.
void runInBandsOfRows(int rowCount, int rowsPerBand,
                      const std::function<void(int firstRow, int endRow)>& rows,
                      const ThreadStart& start = startHelperThread);
