// Keys are counted by sorting them: first into buckets by their two highest bytes, then each bucket by
// itself.

#include "classification/analysis/ColourBins.h"

#include "utility/RadixSort.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace classification {

namespace {

using Key = ColourBins::Key;
using BinIndex = ColourBins::Index;

constexpr int restBits = 32;
constexpr std::uint32_t bucketCount = 1 << (8 * featureChannels - restBits);
constexpr std::uint32_t itemsPerTask = 1 << 16;
/// Blocks of sources that are counted side by side, so that workers end together.
constexpr int blocksPerWorker = 4;

/// Something to be counted, a pixel or a finer bin, inside its bucket.
struct Item {
    std::uint32_t rest; ///< Of its key.
    std::uint32_t source;
};

/// Sorts items and merges those of one key into a bin.
class Counter {
public:
    /// `forEachKey(first, end, visit)` calls visit(key) for each of the sources first .. end - 1, in order.
    ///
    /// Blocks of sources are counted into the buckets side by side, and placed there side by side: in each
    /// bucket, a block's items go after those of the blocks before it, as if one thread had placed them all.
    template <typename ForEachKey>
    Counter(std::size_t count, ForEachKey forEachKey, Progress progress) : items_(count), ends_(bucketCount)
    {
        progress.report(0);
        const int workers = threads::workersFor(count);
        const auto blockCount = static_cast<int>(std::clamp<std::size_t>(
            count / itemsPerTask, 1, static_cast<std::size_t>(workers) * blocksPerWorker));
        const auto blockStart = [&](int block) { return count * block / blockCount; };
        std::vector<std::vector<std::uint32_t>> next(blockCount);
        threads::parallelFor(
            blockCount,
            [&](int block) {
                std::vector<std::uint32_t>& counts = next[block];
                counts.assign(bucketCount, 0);
                forEachKey(blockStart(block), blockStart(block + 1),
                           [&](Key key) { ++counts[key >> restBits]; });
            },
            progress.subRange(0, 0.2f), workers);

        std::uint32_t total = 0;
        for (std::uint32_t bucket = 0; bucket < bucketCount; ++bucket) {
            for (std::vector<std::uint32_t>& counts : next)
                total += std::exchange(counts[bucket], total);
            ends_[bucket] = total;
        }
        threads::parallelFor(
            blockCount,
            [&](int block) {
                std::vector<std::uint32_t>& slots = next[block];
                auto source = static_cast<std::uint32_t>(blockStart(block));
                forEachKey(blockStart(block), blockStart(block + 1), [&](Key key) {
                    items_[slots[key >> restBits]++] = {static_cast<std::uint32_t>(key), source++};
                });
            },
            progress.subRange(0.2f, 0.5f), workers);
        shareOutBuckets();
        threads::parallelFor(
            static_cast<int>(tasks_.size()), [&](int task) { sort(tasks_[task]); },
            progress.subRange(0.5f, 1));
    }

    template <typename CountOf>
    ColourBins merge(LargeVector<BinIndex>& binOfSource, CountOf countOf)
    {
        BinIndex binCount = 0;
        for (Task& task : tasks_)
            task.firstBin = std::exchange(binCount, binCount + task.binCount);
        ColourBins bins;
        bins.keys.resize(binCount);
        bins.counts.resize(binCount);
        binOfSource.resize(items_.size());

        threads::parallelFor(static_cast<int>(tasks_.size()), [&](int index) {
            BinIndex bin = tasks_[index].firstBin - 1;
            forEachBucket(tasks_[index], [&](Key bucket, std::span<const Item> items) {
                // Where a bin ends is unpredictable, so there is no branch on it.
                std::uint32_t previous = ~items.front().rest, count = 0;
                for (const Item& item : items) {
                    const bool goesOn = item.rest == std::exchange(previous, item.rest);
                    bin += !goesOn;
                    count = count * goesOn + countOf(item.source);
                    bins.keys[bin] = bucket << restBits | item.rest;
                    bins.counts[bin] = count;
                    binOfSource[item.source] = bin;
                }
            });
        });
        return bins;
    }

private:
    /// The buckets that one worker takes at a time.
    struct Task {
        std::uint32_t firstBucket;
        std::uint32_t endBucket;
        BinIndex binCount = 0;
        BinIndex firstBin = 0;
    };

    std::uint32_t startOf(std::uint32_t bucket) const { return bucket == 0 ? 0 : ends_[bucket - 1]; }

    void shareOutBuckets()
    {
        for (std::uint32_t first = 0; startOf(first) < items_.size(); first = tasks_.back().endBucket) {
            const auto last = std::ranges::lower_bound(
                ends_, std::min<std::size_t>(std::size_t{startOf(first)} + itemsPerTask, items_.size()));
            tasks_.push_back({first, static_cast<std::uint32_t>(last - ends_.begin()) + 1});
        }
    }

    /// Calls visit(bucket, items) for the buckets that hold any.
    template <typename Visit>
    void forEachBucket(const Task& task, Visit visit)
    {
        for (std::uint32_t bucket = task.firstBucket; bucket < task.endBucket; ++bucket) {
            if (ends_[bucket] > startOf(bucket))
                visit(bucket, std::span(items_).subspan(startOf(bucket), ends_[bucket] - startOf(bucket)));
        }
    }

    void sort(Task& task)
    {
        std::vector<Item> scratch;
        forEachBucket(task, [&](Key, std::span<Item> items) {
            radixSort(items, scratch, [](const Item& item) { return item.rest; });
            BinIndex distinct = 1;
            for (std::size_t i = 1; i < items.size(); ++i)
                distinct += items[i].rest != items[i - 1].rest;
            task.binCount += distinct;
        });
    }

    LargeVector<Item> items_;
    std::vector<std::uint32_t> ends_; ///< Of each bucket, in `items_`.
    std::vector<Task> tasks_;
};

Key keyOf(const Feature& feature)
{
    Key key = 0;
#pragma GCC unroll 6
    for (int channel = 0; channel < featureChannels; ++channel)
        key = key << 8 | feature[channel];
    return key;
}

} // namespace

ColourBins histogram(const FeatureArray& features, LargeVector<BinIndex>& binOfPixel, Progress progress)
{
    const auto columns = static_cast<std::size_t>(features.columns());
    const auto forEachKey = [&](std::size_t first, std::size_t end, auto visit) {
        for (std::size_t pixel = first; pixel < end;) {
            const std::size_t column = pixel % columns, length = std::min(end - pixel, columns - column);
            const Feature* line =
                rowPointer(features, features.lbound(0) + static_cast<int>(pixel / columns)) +
                features.lbound(1);
            for (const Feature& feature : std::span(line + column, length))
                visit(keyOf(feature));
            pixel += length;
        }
    };
    return Counter(features.size(), forEachKey, progress).merge(binOfPixel, [](std::uint32_t) { return 1u; });
}

ColourBins subsample(const ColourBins& finer, LargeVector<BinIndex>& binOfFiner, Progress progress)
{
    const auto forEachKey = [&](std::size_t first, std::size_t end, auto visit) {
        for (const Key key : std::span(finer.keys).subspan(first, end - first))
            visit(key >> 1 & 0x7F7F7F7F7F7F);
    };
    return Counter(finer.size(), forEachKey, progress).merge(binOfFiner, [&](BinIndex bin) {
        return finer.counts[bin];
    });
}

} // namespace classification
