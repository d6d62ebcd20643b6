#pragma once

// Marker-driven flooding from the highest value downwards. Every unlabelled element is a candidate seed.
// It starts a region of its own unless a flood at least as high as its score gets there first, and a flood's
// level never rises on its way. So interiors seed first, and regions meet along the low lines between them.

#include "utility/Threads.h"
#include "utility/Utility.h"
#include "watershed/ToDos.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace watershed {

/// The label of an element that may be flooded. Any other label is fixed.
inline constexpr int unlabelled = -1;

/// Hands out the labels of new regions.
struct Labels {
    int maxLabel = 2147483646; ///< Shared by all further regions once the labels below it are used up.
    int nextLabel = 0;

    int issue() { return nextLabel <= maxLabel ? nextLabel++ : maxLabel; }
};

using Candidates = LargeVector<Element>;

/// What a flood runs over: pixels, or the bins of a histogram.
template <typename T>
concept Terrain = requires(T terrain, Element element, int level)
{
    /// The unlabelled elements, highest score first.
    {
        terrain.candidates()
        } -> std::same_as<Candidates>;
    /// A candidate's rank, and the level at which it starts to flood. Asked of unlabelled elements, and by
    /// pushNeighbours() of the one that it is given.
    {
        terrain.score(element)
        } -> std::same_as<int>;
    {
        terrain.isLabelled(element)
        } -> std::same_as<bool>;
    /// Gives a candidate a new label.
    terrain.seed(element);
    /// (from, to): gives `to` the label of `from`.
    terrain.extend(element, element);
    /// (from, to): a step has found `to` labelled already, by its own region or by another.
    terrain.meet(element, element);
    /// (from, level, visit): calls visit(to, stepLevel) for each step to be queued from an element that was
    /// reached at `level`. The flood caps stepLevel at `level`.
    ///
    /// Unless meetings matter, it may leave out steps that cannot change a label: those into a labelled
    /// element, and those below the score of `to`, which by their turn will have been seeded.
    terrain.forEachStep(element, level, [](Element, int) {});
};

/// A terrain that can be asked to bring an element, and what a step from it reads, into the cache.
template <typename T>
concept Prefetching = requires(T terrain, Element element)
{
    terrain.prefetch(element);
};

/// A terrain whose steps carry the label of the region they come from in place of the element, so that
/// taking a step need not fetch that element again: labelOf(element) gives the label of a labelled element,
/// and claim(label, to) gives `to` a label. Its meetings are not reported.
template <typename T>
concept CarryingLabels = requires(T terrain, Element element)
{
    {
        terrain.labelOf(element)
        } -> std::same_as<Element>;
    terrain.claim(element, element);
};

template <Terrain TerrainType, typename ToDos>
class Watershed {
public:
    explicit Watershed(TerrainType& terrain) : terrain_(terrain) {}

    /// Queues the steps out of an element that the caller has labelled, as if it had just been seeded.
    void pushNeighbours(Element seed) { pushSteps({seed, seed, terrain_.score(seed), 0, 0}); }

    /// Labels every element that is still unlabelled. Reports up to 95 % of what is left of `progress`.
    void flood(Progress progress = {})
    {
        progress = progress.subRange(progress.current, 0.95f);
        const Candidates candidates = terrain_.candidates();
        progress.report(0);
        candidateCount_ = std::max<std::size_t>(candidates.size(), 1);
        for (std::size_t next = 0; next < candidates.size(); ++next) {
            const Element candidate = candidates[next];
            if constexpr (Prefetching<TerrainType>) {
                if (next + candidatesAhead < candidates.size())
                    terrain_.prefetch(candidates[next + candidatesAhead]);
            }
            if (terrain_.isLabelled(candidate))
                continue;
            const int score = terrain_.score(candidate); // a terrain may forget it once it is labelled
            takeStepsDownTo(score, progress);
            if (!terrain_.isLabelled(candidate)) {
                terrain_.seed(candidate);
                ++labelledCount_;
                pushSteps({candidate, candidate, score, 0, 0});
            }
        }
        takeStepsDownTo(0, progress);
    }

private:
    static constexpr std::size_t stepsPerReport = 32768;
    /// How far ahead a terrain that can prefetch is told of the elements to come. The queue of a level
    /// is the order in which the flood visits them, and far more than a cache holds of a large picture.
    static constexpr std::size_t candidatesAhead = 16;
    static constexpr std::size_t stepsAhead = 8;

    /// Queues the steps that follow from `reached`, whose `to` has just been labelled.
    void pushSteps(const ToDo& reached)
    {
        Element from = reached.to;
        if constexpr (CarryingLabels<TerrainType>)
            from = terrain_.labelOf(reached.to);
        terrain_.forEachStep(reached.to, reached.level, [&](Element to, int level) {
            const int run = level < reached.level ? 0 : reached.run + 1;
            toDos_.push({from, to, std::min(level, reached.level), run, reached.serial + 1});
        });
    }

    void takeStepsDownTo(int level, Progress& progress)
    {
        while (!toDos_.empty() && toDos_.topLevel() >= level) {
            if constexpr (Prefetching<TerrainType> && requires { toDos_.upcoming(0); }) {
                if (const auto coming = toDos_.upcoming(stepsAhead))
                    terrain_.prefetch(*coming);
            }
            const ToDo step = toDos_.pop();
            if (terrain_.isLabelled(step.to)) {
                if constexpr (!CarryingLabels<TerrainType>)
                    terrain_.meet(step.from, step.to);
            } else {
                if constexpr (CarryingLabels<TerrainType>)
                    terrain_.claim(step.from, step.to);
                else
                    terrain_.extend(step.from, step.to);
                ++labelledCount_;
                pushSteps(step);
            }
            if (++stepsTaken_ % stepsPerReport == 0)
                progress.report(static_cast<float>(labelledCount_) / static_cast<float>(candidateCount_));
        }
    }

    TerrainType& terrain_;
    ToDos toDos_;
    std::size_t candidateCount_ = 0;
    std::size_t labelledCount_ = 0;
    std::size_t stepsTaken_ = 0;
};

/// The candidates of a terrain with byte scores: the unlabelled ones among the elements 0 .. count - 1,
/// highest score first and in ascending order among equals.
///
/// Blocks of elements are counted and placed side by side: each block's elements of a score go after those
/// of the blocks before it, so that the order is the same however many there are.
template <typename TerrainType>
Candidates candidatesByByteScore(const TerrainType& terrain, std::size_t count)
{
    constexpr std::size_t minBlock = std::size_t{1} << 16;
    constexpr std::size_t blocksPerWorker = 4; // so that workers end together
    const int workers = tarvik::utility::threads::workersFor(count);
    const auto blockCount = static_cast<int>(
        std::clamp<std::size_t>(count / minBlock, 1, static_cast<std::size_t>(workers) * blocksPerWorker));
    const auto blockStart = [&](int block) { return static_cast<Element>(count * block / blockCount); };

    std::vector<std::array<std::size_t, 256>> next(blockCount);
    tarvik::utility::threads::parallelFor(
        blockCount,
        [&](int block) {
            std::array<std::size_t, 256>& counts = next[block];
            counts.fill(0);
            for (Element element = blockStart(block), end = blockStart(block + 1); element < end; ++element) {
                if (!terrain.isLabelled(element))
                    ++counts[terrain.score(element)];
            }
        },
        {}, workers);

    std::size_t total = 0;
    for (int score = 255; score >= 0; --score) {
        for (std::array<std::size_t, 256>& counts : next)
            total += std::exchange(counts[score], total);
    }

    Candidates candidates(total);
    tarvik::utility::threads::parallelFor(
        blockCount,
        [&](int block) {
            std::array<std::size_t, 256>& slots = next[block];
            for (Element element = blockStart(block), end = blockStart(block + 1); element < end; ++element) {
                if (!terrain.isLabelled(element))
                    candidates[slots[terrain.score(element)]++] = element;
            }
        },
        {}, workers);
    return candidates;
}

} // namespace watershed
