#pragma once

// The queues of a flood's pending steps.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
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
    int topLevel() const { return top_; }

    void push(const ToDo& step)
    {
        assert(step.level >= 0 && step.level < std::ssize(buckets_));
        buckets_[step.level].push_back({step.from, step.to});
        top_ = std::max(top_, step.level);
        ++size_;
    }

    /// Where the step `ahead` places after the next one leads, if the top level holds so many.
    std::optional<Element> upcoming(std::size_t ahead) const
    {
        const std::deque<Edge>& level = buckets_[top_];
        if (ahead >= level.size())
            return std::nullopt;
        return level[ahead].to;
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
///
/// Much quicker than a heap for a flood: a level is sorted once, when its turn comes, and the steps that are
/// added to it from then on arrive in order.
class ToDosByPriority {
public:
    bool empty() const { return levels_.empty(); }
    int topLevel() const { return levels_.begin()->first; }

    void push(const ToDo& step)
    {
        Level& level = !empty() && step.level == topLevel() ? levels_.begin()->second : levels_[step.level];
        if (!level.steps.empty() && comesFirst(step, level.steps.back()))
            level.sorted = false;
        level.steps.push_back(step);
    }

    ToDo pop()
    {
        Level& level = levels_.begin()->second;
        if (!std::exchange(level.sorted, true))
            std::stable_sort(level.steps.begin() + level.taken, level.steps.end(), comesFirst);
        const ToDo step = level.steps[level.taken++];
        if (level.taken == std::ssize(level.steps))
            levels_.erase(levels_.begin());
        else if (2 * level.taken > std::ssize(level.steps))
            level.steps.erase(level.steps.begin(), level.steps.begin() + std::exchange(level.taken, 0));
        return step;
    }

private:
    struct Level {
        std::vector<ToDo> steps;
        std::ptrdiff_t taken = 0; ///< So many at the front have left.
        bool sorted = true;
    };

    static constexpr auto comesFirst = [](const ToDo& a, const ToDo& b) {
        return std::tie(a.run, a.serial) < std::tie(b.run, b.serial);
    };

    std::map<int, Level, std::greater<>> levels_;
};

} // namespace watershed
