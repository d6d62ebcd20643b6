#pragma once

#include "watershed/ToDos.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace classification::auto_blue {

/// Gives a flood over the levels 0..255 its steps in the order of watershed::ToDosByPriority, without a heap.
///
/// What a step queues at its own level comes after all that is waiting there, so a level is worked off in
/// waves. Only the first wave, which collected while the flood was higher up, can be out of order.
class ToDosInWaves {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    int topLevel() const { return top_; }

    void push(const watershed::ToDo& step)
    {
        waiting_[step.level].push_back(step);
        top_ = std::max(top_, step.level);
        ++size_;
    }

    watershed::ToDo pop()
    {
        if (next_ == wave_.size())
            startWave();
        const watershed::ToDo step = wave_[next_++];
        if (--size_ == 0)
            top_ = 0;
        while (top_ > 0 && next_ == wave_.size() && waiting_[top_].empty())
            --top_;
        return step;
    }

private:
    void startWave()
    {
        const auto order = [](const watershed::ToDo& step) { return std::pair(step.run, step.serial); };
        wave_.clear();
        wave_.swap(waiting_[top_]);
        next_ = 0;
        if (!std::ranges::is_sorted(wave_, {}, order))
            std::ranges::stable_sort(wave_, {}, order);
    }

    std::array<std::vector<watershed::ToDo>, 256> waiting_;
    std::vector<watershed::ToDo> wave_;
    std::size_t next_ = 0; ///< In `wave_`.
    std::size_t size_ = 0;
    int top_ = 0;
};

} // namespace classification::auto_blue
