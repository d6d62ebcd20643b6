#include "classification/analysis/ColourFlood.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <tuple>
#include <utility>

namespace classification {

namespace {

using Key = ColourBins::Key;

/// Finds the neighbours in one direction of bins that come by ascending key.
class NeighbourFinder {
public:
    NeighbourFinder() = default;

    /// Direction 2 k is one step down in channel k, and 2 k + 1 one step up.
    NeighbourFinder(const ColourBins& bins, int direction, Key firstKey)
        : keys_(bins.keys.data()), last_(static_cast<ColourBins::Index>(bins.size() - 1)),
          shift_(8 * (featureChannels - 1 - direction / 2)), limit_(direction % 2 == 0 ? 0 : 0xFF),
          step_((direction % 2 == 0 ? -1 : 1) * (std::int64_t{1} << shift_))
    {
        const Key lowest = std::max<std::int64_t>(static_cast<std::int64_t>(firstKey) + step_, 0);
        next_ = static_cast<ColourBins::Index>(std::lower_bound(keys_, keys_ + last_, lowest) - keys_);
    }

    /// Whether the neighbour of `key` is occupied; it is then bin().
    bool find(Key key)
    {
        if ((key >> shift_ & 0xFF) == limit_)
            return false;
        const Key wanted = key + step_;
        // Nearly always enough, and quicker than a loop whose end cannot be foreseen.
        if (next_ + lookAhead <= last_) {
            const Key* ahead = keys_ + next_;
#pragma GCC unroll 4
            for (int i = 0; i < lookAhead; ++i)
                next_ += ahead[i] < wanted;
        }
        while (keys_[next_] < wanted && next_ < last_)
            ++next_;
        return keys_[next_] == wanted;
    }

    ColourBins::Index bin() const
    {
        return next_;
    }

private:
    static constexpr int lookAhead = 4;

    const Key* keys_ = nullptr;
    ColourBins::Index last_ = 0;
    ColourBins::Index next_ = 0;
    int shift_ = 0;
    Key limit_ = 0;
    std::int64_t step_ = 0;
};

/// When a bin offers its neighbours a step, they come channel by channel, the lower one first.
std::pair<std::int64_t, bool> turnOf(Key from, Key to)
{
    return {-std::abs(static_cast<std::int64_t>(to - from)), to > from};
}

} // namespace

ColourFlood::ColourFlood(const ColourBins& bins) : bins_(bins), sources_(bins.size()), ties_(shareCount()) {}

int ColourFlood::shareCount() const
{
    return static_cast<int>((bins_.size() + binsPerShare - 1) / binsPerShare);
}

void ColourFlood::findSources(int share)
{
    const auto binCount = static_cast<Bin>(bins_.size());
    const Bin first = share * binsPerShare, end = std::min(first + binsPerShare, binCount);
    std::array<NeighbourFinder, directionCount> finders;
    for (int direction = 0; direction < directionCount; ++direction)
        finders[direction] = NeighbourFinder(bins_, direction, bins_.keys[first]);

    std::vector<Bin> ties;
    for (Bin bin = first; bin < end; ++bin) {
        // The neighbours whose steps are the highest, of those that come before the bin's turn to seed.
        std::array<Bin, directionCount + 1> best;
        Bin bestCount = 0;
        std::uint32_t bestLevel = bins_.counts[bin];
        for (NeighbourFinder& finder : finders) {
            const bool found = finder.find(bins_.keys[bin]);
            const std::uint32_t level = found * stepLevel(finder.bin());
            bestCount *= level <= bestLevel;
            best[bestCount] = finder.bin();
            bestCount += level >= bestLevel;
            bestLevel = std::max(bestLevel, level);
        }
        sources_[bin] = bestCount == 0 ? bin : best[0];
        if (bestCount > 1) {
            sources_[bin] = binCount + static_cast<Bin>(ties.size());
            ties.push_back(bestCount);
            ties.insert(ties.end(), best.begin(), best.begin() + bestCount);
        }
    }
    ties_[share] = std::move(ties);
}

LargeVector<int> ColourFlood::run(watershed::Labels& labels)
{
    labels_ = &labels;
    depths_.assign(bins_.size(), unsettled);
    classes_.resize(bins_.size());
    for (Bin bin = 0; bin < bins_.size(); ++bin)
        settle(bin);
    return std::move(classes_);
}

void ColourFlood::settle(Bin bin)
{
    if (depths_[bin] != unsettled)
        return;
    Bin& source = sources_[bin];
    if (source == bin) {
        depths_[bin] = 0;
        classes_[bin] = labels_->issue();
        return;
    }
    if (source < bins_.size()) {
        settle(source);
    } else {
        const Bin* list = &ties_[bin / binsPerShare][source - bins_.size()];
        const std::span<const Bin> rivals(list + 1, *list);
        for (const Bin rival : rivals)
            settle(rival);
        source = std::ranges::min(rivals, [&](Bin a, Bin b) {
            return depths_[a] != depths_[b] ? depths_[a] < depths_[b] : comesFirst(a, b);
        });
    }
    depths_[bin] = depths_[source] + 1;
    classes_[bin] = classes_[source];
}

bool ColourFlood::comesFirst(Bin a, Bin b) const
{
    // Seeds go by falling count, then by rising key.
    if (depths_[a] == 0)
        return std::tie(bins_.counts[b], a) < std::tie(bins_.counts[a], b);

    const Bin fromA = sources_[a], fromB = sources_[b];
    if (fromA == fromB)
        return turnOf(bins_.keys[fromA], bins_.keys[a]) < turnOf(bins_.keys[fromA], bins_.keys[b]);
    return stepLevel(fromA) != stepLevel(fromB) ? stepLevel(fromA) > stepLevel(fromB)
                                                : comesFirst(fromA, fromB);
}

} // namespace classification
