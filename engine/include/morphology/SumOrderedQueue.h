#pragma once

#include <blitz/array.h>

#include <queue>
#include <vector>

namespace morphology {

struct HasGreaterSum {
    bool operator()(const blitz::TinyVector<float, 2>& a, const blitz::TinyVector<float, 2>& b) const
    {
        return a[0] + a[1] > b[0] + b[1];
    }
};

/// Pairs of floats, the one with the smallest sum on top.
using SumOrderedQueue =
    std::priority_queue<blitz::TinyVector<float, 2>, std::vector<blitz::TinyVector<float, 2>>, HasGreaterSum>;

} // namespace morphology
