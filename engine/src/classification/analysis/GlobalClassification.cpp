#include "classification/GlobalClassification.h"

#include "classification/analysis/ColourFlood.h"
#include "utility/Threads.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <span>
#include <utility>

namespace classification {

namespace {

constexpr int rowsPerReport = 256;
/// The coarser levels have too few bins to be worth a thread.
constexpr int busyLevels = 3;
/// Where sorting the pixels by segment ends in the progress of modeClass().
constexpr float sortingEnd = 0.7f;
/// The fewest pixels whose segments' modes are found between two reports, and how many shares of them there
/// are for each processor at most.
constexpr std::size_t membersPerShare = 1 << 20;
constexpr std::size_t sharesPerWorker = 4;
/// Where the counting and the search for sources end in the progress of classify().
constexpr float countingEnd = 0.2f;
constexpr float sourcesEnd = 0.6f;

/// Calls visit(row) for each row of `domain`, reporting now and then.
template <typename Visit>
void forEachRow(const Rect& domain, Progress progress, Visit visit)
{
    for (int row = domain.lbound(0); row <= domain.ubound(0); ++row) {
        if (row % rowsPerReport == 0)
            progress.report(static_cast<float>(row - domain.lbound(0)) / heightOf(domain));
        visit(row);
    }
}

/// Replaces each of `indices` by that entry of `table`.
template <typename T>
void lookUp(std::span<int> indices, const LargeVector<T>& table)
{
    for (int& index : indices)
        index = static_cast<int>(table[index]);
}

/// The classes of the pixels, sorted by segment and in raster order within each.
struct ClassesBySegment {
    LargeVector<int> classes;
    std::vector<std::size_t> ends;

    ClassesBySegment(int segmentCount, const IntArray& segmentLabels, const IntArray& pixelClasses,
                     Progress progress)
        : ends(segmentCount)
    {
        // Calls visit(segment, classes, length) for each run of pixels of one segment in `row`.
        const auto forEachRunIn = [&](int row, auto visit) {
            const int* segments = rowPointer(segmentLabels, row);
            const int end = segmentLabels.ubound(1) + 1;
            for (int start = segmentLabels.lbound(1), next = start; start < end; start = next) {
                while (next < end && segments[next] == segments[start])
                    ++next;
                if (segments[start] >= 0)
                    visit(segments[start], rowPointer(pixelClasses, row) + start, next - start);
            }
        };

        // Counted in any order.
        threads::parallelBands(
            domainOf(segmentLabels),
            [&](const Rect& band) {
                for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
                    forEachRunIn(row, [&](int segment, const int*, int length) {
                        std::atomic_ref(ends[segment])
                            .fetch_add(static_cast<std::size_t>(length), std::memory_order_relaxed);
                    });
                }
            },
            progress.subRange(0, 0.5f));
        std::size_t total = 0;
        for (std::size_t& end : ends)
            total += std::exchange(end, total);
        classes.resize(total);
        forEachRow(domainOf(segmentLabels), progress.subRange(0.5f, 1), [&](int row) {
            forEachRunIn(row, [&](int segment, const int* run, int length) {
                std::copy_n(run, length, &classes[ends[segment]]);
                ends[segment] += length;
            });
        });
    }
};

} // namespace

void GlobalClassification::setFeatures(const FeatureArray& features)
{
    features_.reference(features);
    classified_ = false;
    for (Level& level : levels_)
        level = {.labels = level.labels};
}

void GlobalClassification::classify(Progress progress)
{
    if (classified_)
        return;

    // Counting takes the first fifth of the range, each level half of what is left of that. The sources
    // and the floods, which report as each share or level is handed out, take two fifths each.
    Progress counting = progress.subRange(progress.current, countingEnd);
    Vec<ColourBins, levelCount> bins;
    for (int level = 0; level < levelCount; ++level) {
        const Progress share = counting.subRange(0, 0.5f);
        LargeVector<std::uint32_t>& binOf = levels_[level].binOf;
        bins[level] =
            level == 0 ? histogram(features_, binOf, share) : subsample(bins[level - 1], binOf, share);
        counting = counting.subRange(0.5f, 1);
    }

    std::vector<ColourFlood> floods(bins.begin(), bins.end());
    std::vector<std::pair<ColourFlood*, int>> shares;
    for (ColourFlood& flood : floods) {
        for (int share = 0; share < flood.shareCount(); ++share)
            shares.emplace_back(&flood, share);
    }
    const int workers = threads::workersFor(features_.size());
    const auto reportFrom = [&](float from, float to, int count) {
        return [&progress, from, to, count](int index) {
            progress.report(from + (to - from) * static_cast<float>(index) / static_cast<float>(count));
        };
    };
    const auto shareCount = static_cast<int>(shares.size());
    threads::runStage(
        workers, shareCount, [&](int index) { shares[index].first->findSources(shares[index].second); },
        reportFrom(countingEnd, sourcesEnd, shareCount));
    threads::runStage(
        std::min(workers, busyLevels), levelCount,
        [&](int level) { levels_[level].classes = floods[level].run(levels_[level].labels); },
        reportFrom(sourcesEnd, 1, levelCount));
    classified_ = true;
}

int GlobalClassification::partition(IntArray classes, int level, Progress progress) const
{
    assert(classified_);
    level = std::clamp(level, 0, levelCount - 1);
    const auto classifyBand = [&](const Rect& band) {
        const std::size_t width = widthOf(band);
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const std::span<int> line(rowPointer(classes, row) + band.lbound(1), width);
            std::copy_n(&levels_[0].binOf[(row - features_.lbound(0)) * width], width, line.begin());
            for (int k = 1; k <= level; ++k)
                lookUp(line, levels_[k].binOf);
            lookUp(line, levels_[level].classes);
        }
    };
    threads::parallelBands(domainOf(features_), classifyBand, progress);
    return levels_[level].labels.nextLabel;
}

std::vector<int> modeClass(int segmentCount, const IntArray& segmentLabels, int classCount,
                           const IntArray& classes, Progress progress)
{
    const ClassesBySegment sorted(segmentCount, segmentLabels, classes, progress.subRange(0, sortingEnd));
    std::vector<int> modes(segmentCount);

    // Shares of consecutive segments with about as many members each, for the reports. They are counted on
    // one thread: the analysis's peak comes here, and every further thread would add an array of counts of
    // all the classes to it (a few megabytes each at 48 MP).
    const std::size_t total = sorted.classes.size();
    const auto shareCount = static_cast<int>(std::clamp<std::size_t>(
        total / membersPerShare, 1, std::size_t(threads::workersFor(total)) * sharesPerWorker));
    const auto firstOf = [&](int share) {
        if (share == 0 || share == shareCount)
            return share == 0 ? 0 : segmentCount;
        const std::size_t member =
            total * static_cast<std::size_t>(share) / static_cast<std::size_t>(shareCount);
        return static_cast<int>(std::ranges::upper_bound(sorted.ends, member) - sorted.ends.begin());
    };
    LargeVector<int> counts(classCount, 0);
    threads::parallelFor(
        shareCount,
        [&](int share) {
            for (int segment = firstOf(share), last = firstOf(share + 1); segment < last; ++segment) {
                const std::size_t start = segment == 0 ? 0 : sorted.ends[segment - 1];
                const auto members = std::span(sorted.classes).subspan(start, sorted.ends[segment] - start);
                int best = 0;
                for (const int member : members) {
                    if (++counts[member] > best) {
                        best = counts[member];
                        modes[segment] = member;
                    }
                }
                for (const int member : members)
                    counts[member] = 0;
            }
        },
        progress.subRange(sortingEnd, 1), 1);
    return modes;
}

} // namespace classification
