#include "classification/editing/WaveFlood.h"

#include "classification/editing/bands.h"
#include "classification/editing/runs.h"
#include "utility/RadixSort.h"

#include <algorithm>
#include <span>

namespace classification::auto_blue {

namespace {

constexpr std::size_t pixelsPerReport = 32768;

/// How many steps ahead a wave fetches the pixels around a step. The steps of a large wave lie scattered over
/// the picture, and most of them would otherwise wait for the rows above and below to come from memory.
constexpr std::size_t stepsAhead = 32;

} // namespace

WaveFlood::WaveFlood(const ByteArray& levels, ByteArray& sides, int bias)
    : heights_(levels.data()), sides_(sides.data()), count_(Element(sides.size())),
      down_(Element(sides.stride(0))), bias_(bias), nextReport_(pixelsPerReport)
{
    levels_.reserve(levelCount);
    for (int level = 0; level < levelCount; ++level)
        levels_.emplace_back(&pool_);
}

void WaveFlood::startFrom(Element pixel)
{
    const int level = heights_[pixel];
    for (const Element to : neighboursOf(pixel)) {
        if (sides_[to] != Unclaimed || heights_[to] > level)
            continue;
        const Step step{to, 1, std::uint8_t(sides_[pixel] | floodedFlag)};
        if (heights_[to] + bias_ < level)
            levels_[heights_[to] + bias_].dropped.push_back(step);
        else
            levels_[level].level.push_back(step);
    }
}

void WaveFlood::run(Progress progress)
{
    progress = progress.subRange(progress.current, 0.95f);
    findSummits();
    for (int level = levelCount - 1; level >= 0; --level) {
        takeFirstWave(levels_[level]);
        spread(level, progress);
        for (const Element summit : levels_[level].summits) {
            if (sides_[summit] != Unclaimed)
                continue;
            sides_[summit] = Neutral;
            wave_.push_back({summit, 0, Neutral | floodedFlag});
            spread(level, progress);
        }
    }
}

// Unclaimed pixels seed by falling level and then by rows. One with an unclaimed neighbour whose turn is
// earlier never does: by its own turn it has been flooded from there.
void WaveFlood::findSummits()
{
    struct Band {
        std::size_t unclaimed = 0;
        std::vector<std::vector<Element>> summits; ///< By level.
    };
    const int rows = int(count_ / down_);
    std::vector<Band> bands = scanInBands(makeRect(1, 0, rows - 2, int(down_) - 1), [&](const Rect& band) {
        const std::ptrdiff_t down = down_;
        const std::uint8_t *const allHeights = heights_, *const allSides = sides_;
        Band found;
        found.summits.resize(levelCount);
        std::vector<std::uint8_t> flags(down);
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const Element start = Element(row * down);
            const std::uint8_t *heights = allHeights + start, *sides = allSides + start;
            std::uint8_t* const isSummit = flags.data();
            for (std::ptrdiff_t x = 0; x < down; ++x) {
                const auto asHigh = [&](std::ptrdiff_t i) {
                    return (sides[i] == Unclaimed) & (heights[i] >= heights[x]);
                };
                const auto higher = [&](std::ptrdiff_t i) {
                    return (sides[i] == Unclaimed) & (heights[i] > heights[x]);
                };
                isSummit[x] = (sides[x] == Unclaimed) &
                              !(asHigh(x - down) | asHigh(x - 1) | higher(x + 1) | higher(x + down));
            }
            found.unclaimed += std::count(sides, sides + down, Unclaimed);
            forEachRunWhere(isSummit, 0, int(down) - 1, isSet, [&](int first, int last) {
                for (int x = first; x <= last; ++x)
                    found.summits[heights[x]].push_back(start + x);
            });
        }
        return found;
    });
    for (int level = 0; level < levelCount && bands.size() == 1; ++level)
        levels_[level].summits = std::move(bands.front().summits[level]);
    for (int level = 0; level < levelCount && bands.size() > 1; ++level) {
        std::vector<Element>& summits = levels_[level].summits;
        std::size_t count = 0;
        for (const Band& band : bands)
            count += band.summits[level].size();
        summits.reserve(count);
        for (Band& band : bands) {
            summits.insert(summits.end(), band.summits[level].begin(), band.summits[level].end());
            std::vector<Element>().swap(band.summits[level]);
        }
    }
    for (const Band& band : bands)
        unclaimedCount_ += band.unclaimed;
}

void WaveFlood::takeFirstWave(Level& level)
{
    wave_.assign(level.dropped.begin(), level.dropped.end());
    level.dropped.clear();
    radixSort(std::span(wave_), next_, [](const Step& step) { return step.serial; });
    wave_.insert(wave_.end(), level.level.begin(), level.level.end());

    std::size_t taken = 0;
    for (std::size_t i = 0; i < wave_.size(); ++i) {
        if (i + stepsAhead < wave_.size())
            __builtin_prefetch(sides_ + wave_[i + stepsAhead].to);
        const Step step = wave_[i];
        const bool isFirst = sides_[step.to] == Unclaimed;
        sides_[step.to] |= isFirst * step.side;
        wave_[taken] = step;
        taken += isFirst;
    }
    wave_.resize(taken);
}

void WaveFlood::spread(int level, Progress& progress)
{
    const std::uint8_t* const heights = heights_;
    std::uint8_t* const sides = sides_;
    const Element down = down_;
    const int bias = bias_;
    for (; !wave_.empty(); wave_.swap(next_)) {
        next_.clear();
        for (std::size_t i = 0; i < wave_.size(); ++i) {
            if (i + stepsAhead < wave_.size()) {
                const Element ahead = wave_[i + stepsAhead].to;
                for (const Element row : {ahead - down, ahead, ahead + down})
                    __builtin_prefetch(heights + row);
                __builtin_prefetch(sides + ahead - down);
                __builtin_prefetch(sides + ahead + down);
            }
            const Step from = wave_[i];
#pragma GCC unroll 4
            for (const Element to : neighboursOf(from.to)) {
                if (sides[to] != Unclaimed)
                    continue;
                const Step step{to, from.serial + 1, from.side};
                if (const int stepLevel = heights[to] + bias; stepLevel < level) {
                    levels_[stepLevel].dropped.push_back(step);
                } else {
                    sides[to] = step.side;
                    next_.push_back(step);
                }
            }
        }
        floodedCount_ += wave_.size();
        if (floodedCount_ >= nextReport_) {
            nextReport_ = floodedCount_ + pixelsPerReport;
            progress.report(float(floodedCount_) / float(unclaimedCount_));
        }
    }
}

} // namespace classification::auto_blue
