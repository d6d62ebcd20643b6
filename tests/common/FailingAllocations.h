#pragma once

#include <cstddef>

/// While one lives, the allocation with the given number (counting from 0, on all threads) fails.
class FailingAllocation {
public:
    enum Extent { OnlyThatOne, AndAllLaterOnes };

    FailingAllocation(long number, Extent extent);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    bool happened() const;
};

/// While one lives, every allocation on the thread that made it fails, as if memory had run out there.
/// The other threads allocate as before.
class StarvedThread {
public:
    StarvedThread();
    ~StarvedThread();
    StarvedThread(const StarvedThread&) = delete;
    StarvedThread& operator=(const StarvedThread&) = delete;
};

/// The bytes that operator new has handed out and that have not been deleted, on all threads.
std::size_t allocatedBytes();
