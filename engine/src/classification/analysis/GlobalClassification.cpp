#include "classification/GlobalClassification.h"

#include "utility/Threads.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <tuple>
#include <utility>

namespace classification {

using watershed::Element;

namespace {

constexpr int rowsPerReport = 256;
constexpr BinMap::Number binsPerReport = 65535;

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

BinMap histogram(const FeatureArray& features, Progress progress)
{
    BinMap map;
    forEachRow(domainOf(features), progress, [&](int row) {
        const Feature* line = rowPointer(features, row);
        for (int column = features.lbound(1), right = features.ubound(1); column <= right; ++column)
            map.add(BinMap::keyOf(line[column]), 1);
    });
    return map;
}

BinMap subsample(const BinMap& finer, Progress progress)
{
    BinMap map;
    for (BinMap::Number bin = 0; bin < finer.size(); ++bin) {
        map.add(BinMap::coarsen(finer[bin].key, 1), finer[bin].count);
        if (bin % binsPerReport == 0)
            progress.report(static_cast<float>(bin) / static_cast<float>(finer.size()));
    }
    progress.report(1);
    return map;
}

/// The bins of one level. A flood leaves a bin at half its count, so a bin joins a class only along a chain of
/// bins that all hold at least twice as much as itself.
class BinTerrain {
public:
    BinTerrain(BinMap& bins, watershed::Labels& labels) : bins_(bins), labels_(labels) {}

    /// By falling count, then by rising key.
    std::vector<Element> candidates() const
    {
        struct Rank {
            BinMap::Key key;
            std::uint32_t count;
            Element bin;
        };
        std::vector<Rank> ranks(bins_.size());
        for (Element bin = 0; bin < ranks.size(); ++bin)
            ranks[bin] = {bins_[bin].key, bins_[bin].count, bin};
        std::ranges::sort(ranks, [](const Rank& a, const Rank& b) {
            return std::tie(b.count, a.key) < std::tie(a.count, b.key);
        });
        std::vector<Element> order(ranks.size());
        std::ranges::transform(ranks, order.begin(), &Rank::bin);
        return order;
    }

    int score(Element bin) const { return saturate<int>(bins_[bin].count); }
    bool isLabelled(Element bin) const { return bins_[bin].label != watershed::unlabelled; }
    void seed(Element bin) { bins_[bin].label = labels_.issue(); }
    void extend(Element from, Element to) { bins_[to].label = bins_[from].label; }
    void meet(Element, Element) {}

    template <typename Visit>
    void forEachStep(Element from, int level, Visit visit) const
    {
        const int stepLevel = score(from) / 2, reach = std::min(level, stepLevel);
        if (reach == 0) // true of most bins of the fine levels
            return;
        const auto offer = [&](BinMap::Key key) {
            const BinMap::Number to = bins_.find(key);
            if (to != BinMap::absent && !isLabelled(to) && score(to) <= reach)
                visit(to, stepLevel);
        };
        const BinMap::Key key = bins_[from].key;
        for (int shift = 8 * (featureChannels - 1); shift >= 0; shift -= 8) {
            const auto byte = static_cast<std::uint8_t>(key >> shift);
            if (byte > 0)
                offer(key - (BinMap::Key{1} << shift));
            if (byte < 255)
                offer(key + (BinMap::Key{1} << shift));
        }
    }

private:
    BinMap& bins_;
    watershed::Labels& labels_;
};

/// The classes of the pixels, sorted by segment and in raster order within each.
struct ClassesBySegment {
    std::vector<int> classes;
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
    levelMaps_ = {};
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

    threads::runStage(threads::nCPUs(), levelCount, [this](int item) {
        const int level = levelCount - 1 - item;
        BinTerrain terrain(levelMaps_[level], levelLabels_[level]);
        watershed::Watershed<BinTerrain, watershed::ToDosByPriority>(terrain).flood();
    });
    classified_ = true;
}

int GlobalClassification::partition(IntArray classes, int level, Progress progress) const
{
    assert(classified_);
    level = std::clamp(level, 0, levelCount - 1);
    const BinMap& map = levelMaps_[level];
    const auto classifyBand = [&](const Rect& band) {
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const Feature* features = rowPointer(features_, row);
            int* line = rowPointer(classes, row);
            for (int column = band.lbound(1), right = band.ubound(1); column <= right; ++column)
                line[column] = map[map.find(BinMap::coarsen(BinMap::keyOf(features[column]), level))].label;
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
