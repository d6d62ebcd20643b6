#pragma once

// The queues of a flood's pending steps.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <queue>
#include <tuple>
#include <vector>

namespace watershed {

/// An element of a terrain: a pixel's offset in its array, or the number of a bin.
using Element = std::uint32_t;

/// One pending step from a labelled element to its neighbour.
struct ToDo {
    Element from;
    Element to;
    int level;  ///< Never negative.
    int run;    ///< Steps since the level last dropped.
    int serial; ///< Steps since the seed.
};

/// Levels 0..255, highest first, and first in, first out within a level. Keeps neither `run` nor `serial`.
class ToDosNonPriFixed {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    int topLevel() const { return top_; }

    void push(const ToDo& step)
    {
        assert(step.level >= 0 && step.level < std::ssize(buckets_));
        buckets_[step.level].push_back({step.from, step.to});
        top_ = std::max(top_, step.level);
        ++size_;
    }

    ToDo pop()
    {
        const ToDo step{buckets_[top_].front().from, buckets_[top_].front().to, top_, 0, 0};
        buckets_[top_].pop_front();
        if (--size_ == 0)
            top_ = 0;
        while (top_ > 0 && buckets_[top_].empty())
            --top_;
        return step;
    }

private:
    struct Edge {
        Element from;
        Element to;
    };

    std::array<std::deque<Edge>, 256> buckets_;
    int top_ = 0;
    std::size_t size_ = 0;
};

/// Highest level first, then smallest `run`, then smallest `serial`, then first in, first out.
class ToDosByPriority {
public:
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    int topLevel() const { return heap_.top().step.level; }

    void push(const ToDo& step) { heap_.push({step, pushes_++}); }

    ToDo pop()
    {
        const ToDo step = heap_.top().step;
        heap_.pop();
        return step;
    }

private:
    struct Entry {
        ToDo step;
        std::uint32_t arrival;

        /// True when `other` comes out first.
        bool operator<(const Entry& other) const
        {
            return std::tie(step.level, other.step.run, other.step.serial, other.arrival) <
                   std::tie(other.step.level, step.run, step.serial, arrival);
        }
    };

    std::priority_queue<Entry> heap_;
    std::uint32_t pushes_ = 0;
};

} // namespace watershed
