#pragma once

#include <functional>

/// Told, on the thread that writes, the share of a picture written so far, from 0 to 1: now and then while
/// the rows go out, and last with 1. It must not throw. An empty one is told nothing.
using WriteProgress = std::function<void(double share)>;

/// Tells `progress` of each `rows`-th row or so, and of the last one.
class RowProgress {
public:
    RowProgress(const WriteProgress& progress, long long rows) : progress_(progress), rows_(rows) {}

    void rowDone(long long row) const
    {
        constexpr long long steps = 100;
        if (progress_ && rows_ > 0 && ((row + 1) * steps / rows_ != row * steps / rows_ || row + 1 == rows_))
            progress_(double(row + 1) / double(rows_));
    }

private:
    const WriteProgress& progress_;
    long long rows_;
};
