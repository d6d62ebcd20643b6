#include "classification/GlobalClassification.h"

#include "classification/analysis/ColourFlood.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <span>
#include <utility>

namespace classification {

namespace {

constexpr int rowsPerReport = 256;
constexpr std::size_t maxExpectedBins = 1'500'000;
constexpr BinMap::Slot slotsPerReport = 65535;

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

/// Replaces `runs` by the runs of equal keys at `level` along a row, each as a bin.
void findRuns(std::vector<BinMap::Bin>& runs, const FeatureArray& features, int row, int level)
{
    const Feature* line = rowPointer(features, row) + features.lbound(1);
    const int width = features.columns();
    runs.resize(width);
    // Where a run ends is unpredictable, so there is no branch on it.
    BinMap::Bin run{BinMap::coarsen(BinMap::keyOf(line[0]), level)};
    std::size_t last = 0;
    for (int x = 0; x < width; ++x) {
        const BinMap::Key key = BinMap::coarsen(BinMap::keyOf(line[x]), level);
        const bool goesOn = key == run.key;
        last += !goesOn;
        runs[last] = run = {key, run.count * goesOn + 1};
    }
    runs.resize(last + 1);
}

BinMap histogram(const FeatureArray& features, Progress progress)
{
    // Spares most photographs the growing, and costs a plain picture little.
    BinMap map(std::min(features.size() / 2, maxExpectedBins));
    std::vector<BinMap::Bin> runs;
    forEachRow(domainOf(features), progress, [&](int row) {
        findRuns(runs, features, row, 0);
        map.add(runs);
    });
    return map;
}

BinMap subsample(const BinMap& finer, Progress progress)
{
    BinMap map(finer.size() / 3);
    std::vector<BinMap::Bin> batch;
    for (BinMap::Slot first = 0; first < finer.slotCount(); first += slotsPerReport) {
        progress.report(static_cast<float>(first) / static_cast<float>(finer.slotCount()));
        batch.clear();
        for (BinMap::Slot slot = first; slot < std::min(first + slotsPerReport, finer.slotCount()); ++slot) {
            if (finer[slot].count != 0)
                batch.push_back({BinMap::coarsen(finer[slot].key, 1), finer[slot].count});
        }
        map.add(batch);
    }
    return map;
}

/// The classes of the pixels, sorted by segment and in raster order within each.
struct ClassesBySegment {
    LargeVector<int> classes;
    std::vector<std::size_t> ends;

    ClassesBySegment(int segmentCount, const IntArray& segmentLabels, const IntArray& pixelClasses,
                     Progress progress)
        : ends(segmentCount)
    {
        // Calls visit(segment, classes, length) for each run of pixels of one segment.
        const auto forEachRun = [&](Progress share, auto visit) {
            forEachRow(domainOf(segmentLabels), share, [&](int row) {
                const int* segments = rowPointer(segmentLabels, row);
                const int end = segmentLabels.ubound(1) + 1;
                for (int start = segmentLabels.lbound(1), next = start; start < end; start = next) {
                    while (next < end && segments[next] == segments[start])
                        ++next;
                    if (segments[start] >= 0)
                        visit(segments[start], rowPointer(pixelClasses, row) + start, next - start);
                }
            });
        };

        forEachRun(progress.subRange(0, 0.5f), [&](int segment, const int*, int length) { ends[segment] += length; });
        std::size_t total = 0;
        for (std::size_t& end : ends)
            total += std::exchange(end, total);
        classes.resize(total);
        forEachRun(progress.subRange(0.5f, 1), [&](int segment, const int* run, int length) {
            std::copy_n(run, length, &classes[ends[segment]]);
            ends[segment] += length;
        });
    }
};

} // namespace

void GlobalClassification::setFeatures(const FeatureArray& features)
{
    features_.reference(features);
    classified_ = false;
    for (BinMap& map : levelMaps_)
        map = BinMap();
}

void GlobalClassification::classify(Progress progress)
{
    if (classified_)
        return;

    // Counting takes the first fifth of the range, each level half of what is left of that.
    progress = progress.subRange(progress.current, 0.2f);
    for (int level = 0; level < levelCount; ++level) {
        const Progress share = progress.subRange(0, 0.5f);
        levelMaps_[level] = level == 0 ? histogram(features_, share) : subsample(levelMaps_[level - 1], share);
        progress = progress.subRange(0.5f, 1);
    }

    Vec<std::optional<ColourFlood>, levelCount> floods;
    threads::runStage(threads::nCPUs(), levelCount,
                      [&](int level) { floods[level].emplace(levelMaps_[level], levelLabels_[level]); });
    for (std::optional<ColourFlood>& flood : floods)
        flood->link();
    threads::runStage(threads::nCPUs(), levelCount, [&](int level) { floods[level]->run(); });
    classified_ = true;
}

int GlobalClassification::partition(IntArray classes, int level, Progress progress) const
{
    assert(classified_);
    level = std::clamp(level, 0, levelCount - 1);
    const BinMap& map = levelMaps_[level];
    const auto classifyBand = [&](const Rect& band) {
        std::vector<BinMap::Bin> runs;
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            findRuns(runs, features_, row, level);
            for (const BinMap::Bin& run : runs)
                map.prefetch(run.key);
            int* out = rowPointer(classes, row) + band.lbound(1);
            for (const BinMap::Bin& run : runs)
                out = std::fill_n(out, run.count, map[map.find(run.key)].label);
        }
    };
    threads::parallelBands(domainOf(features_), classifyBand, progress);
    return levelLabels_[level].nextLabel;
}

std::vector<int> modeClass(int segmentCount, const IntArray& segmentLabels, int classCount,
                           const IntArray& classes, Progress progress)
{
    const ClassesBySegment sorted(segmentCount, segmentLabels, classes, progress);
    std::vector<int> modes(segmentCount);
    std::vector<int> counts(classCount);
    std::size_t start = 0;
    for (int segment = 0; segment < segmentCount; start = sorted.ends[segment++]) {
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
    return modes;
}

} // namespace classification
