#pragma once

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
