/*
 * Compares the library's floods, colour bins, region labels and segment classes with slow
 * reference versions that are simple enough to check by reading. Pictures come from generators
 * with fixed seeds, so a failure repeats. One reference flood serves both the edge image and the
 * colour pyramid; the callers differ in the scores, the neighbour steps and the tie rule they pass
 * in. Work that may be shared among threads is repeated under several processor counts and must
 * give the same result each time.
 */
#include "Pictures.h"
#include "classification/GlobalClassification.h"
#include "classification/analysis/ColourBins.h"
#include "classification/analysis/segments.h"
#include "morphology/domains.h"
#include "utility/Threads.h"
#include "watershed/Watershed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace classification::test {
namespace {

/// The flood at its plainest: every step is queued, in one ordered set. `steps(from)` lists pairs of a
/// neighbour and a level; scores tie by element.
std::vector<int> slowFlood(const std::vector<int>& scores, bool byRunAndSerial, auto steps)
{
    // A label of -1 means not yet reached. Since each element is also a candidate, none is left at
    // -1 by the end.
    std::vector<int> labels(scores.size(), -1), candidates(scores.size());
    std::iota(candidates.begin(), candidates.end(), 0);
    // The sort must be stable: among equal scores the lower element has to come first, because
    // that decides which one starts a new label.
    std::ranges::stable_sort(candidates, std::greater(), [&](int element) { return scores[element]; });

    // Arrays compare entry by entry, so the first entry is the highest level, then the shortest
    // run, the lowest serial and the earliest arrival. Arrivals are unique, so label and target
    // never decide the order.
    std::set<std::array<int, 6>> queue; // minus the level, run, serial, arrival, label, target
    int arrivals = 0, nextLabel = 0;
    // Labels an element and queues the steps out of it. A step's level is capped by the level at
    // which its source was reached, so levels never rise along a path. With the run rule on, a
    // source reached at level 4 whose step level is 5 queues at level 4 with run + 1, while a step
    // level of 3 queues at level 3 with run 0.
    const auto claim = [&](int element, int label, int level, int run, int serial) {
        labels[element] = label;
        for (const auto& [to, stepLevel] : steps(element)) {
            queue.insert({-std::min(level, stepLevel), byRunAndSerial && stepLevel >= level ? run + 1 : 0,
                          byRunAndSerial ? serial + 1 : 0, arrivals++, label, to});
        }
    };
    for (const int candidate : candidates) {
        // Steps at or above the candidate's score go first, ties included, so a candidate starts a
        // label only if no such step reaches it. Example: scores {5, 3, 4}, with steps to element
        // 1 at level 2 from element 0 and level 3 from element 2. Elements 0 and 2 start labels 0
        // and 1; then the step at level 3 meets score 3 and gives element 1 label 1.
        while (labels[candidate] < 0 && !queue.empty() && -queue.begin()->front() >= scores[candidate]) {
            const auto [minusLevel, run, serial, arrival, label, to] = queue.extract(queue.begin()).value();
            // The target may have been claimed since this step was queued; such a step is dropped.
            if (labels[to] < 0)
                claim(to, label, -minusLevel, run, serial);
        }
        if (labels[candidate] < 0)
            claim(candidate, nextLabel++, scores[candidate], 0, 0);
    }
    return labels;
}

TEST(Flood, OfAnEdgeImageEqualsThePlainOne)
{
    constexpr int side = 30;
    std::mt19937 random(1);
    // Pairs of value range and bias. A range of 6 makes ties frequent. A bias of 256 lifts every
    // step level above any peak, so the first label floods the whole picture.
    for (const auto& each : {std::pair{256, 0}, {256, 40}, {6, 0}, {6, 1}, {256, 256}}) {
        const int range = each.first, bias = each.second;
        const EdgeArray edges = tabulate(makeRect(7, 9, 6 + side, 8 + side), [&](int, int) {
            const auto [valley, peak] = std::minmax({random() % range, random() % range});
            return EdgePixel(peak, valley, 0);
        });
        const std::vector<EdgePixel> pixels = elementsOf(edges);
        std::vector<int> scores;
        for (const EdgePixel& pixel : pixels)
            scores.push_back(pixel[PeakLevel]);
        // The order of the eight directions matters, since steps of equal level are taken in order
        // of arrival.
        std::vector<int> expected = slowFlood(scores, false, [&](int from) {
            std::vector<std::pair<int, int>> steps;
            for (const auto& [dr, dc] :
                 {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}}) {
                // This index alone can wrap into the next row: from 29, a step right gives 30,
                // which is row 1, column 0. The test on row and column rejects it before
                // pixels[to] is read.
                const int to = from + dr * side + dc;
                if (contains(makeRect(0, 0, side - 1, side - 1), from / side + dr, from % side + dc))
                    steps.emplace_back(to,
                                       std::max(pixels[from][ValleyLevel], pixels[to][ValleyLevel]) + bias);
            }
            return steps;
        });
        // The reference numbers its labels from 0, floodRegions from 1.
        for (int& label : expected)
            ++label;
        EXPECT_EQ(elementsOf(subArray(floodRegions(edges, bias, {}), domainOf(edges))), expected);
    }
}

/// Scores and labels, as a flood's terrain shows them.
struct ScoredElements {
    std::vector<std::uint8_t> scores;
    std::vector<bool> labelled;

    int score(watershed::Element element) const { return scores[element]; }
    bool isLabelled(watershed::Element element) const { return labelled[element]; }
};

TEST(Flood, CandidatesOfALargeTerrainAreInOrderOnAnyNumberOfThreads)
{
    // Large enough to be counted in many blocks; few scores, so that ties are common.
    std::mt19937 random(4);
    ScoredElements terrain;
    for (int element = 0; element < 700'001; ++element) {
        terrain.scores.push_back(std::uint8_t(element % 7 == 0 ? random() % 256 : 250 + random() % 4));
        terrain.labelled.push_back(random() % 5 == 0);
    }
    // Labelled elements are no candidates. The rest must be ordered by falling score, with equal
    // scores in element order.
    std::vector<watershed::Element> expected;
    for (watershed::Element element = 0; element < terrain.scores.size(); ++element) {
        if (!terrain.labelled[element])
            expected.push_back(element);
    }
    std::ranges::stable_sort(expected, std::greater(),
                             [&](watershed::Element e) { return terrain.scores[e]; });

    for (const int cpus : {1, 3, 8}) {
        const threads::ScopedCPUCount count(cpus);
        const watershed::Candidates candidates =
            watershed::candidatesByByteScore(terrain, terrain.scores.size());
        EXPECT_TRUE(std::ranges::equal(candidates, expected)) << cpus << " processors";
    }
}

TEST(ColourBins, OfALargePictureEqualThePlainCountOnAnyNumberOfThreads)
{
    // Enough pixels, and bins, to be counted in several blocks; channels 0..2 choose among few buckets.
    std::mt19937 random(5);
    const FeatureArray features = tabulate(makeRect(1, 2, 300, 1001), [&](int, int) {
        Feature feature;
        for (int k = 0; k < featureChannels; ++k)
            feature[k] = std::uint8_t(k < 3 ? random() % 4 * 60 : random() % 16);
        return feature;
    });
    using BinKey = ColourBins::Key;
    // Builds the expected bins in two passes. The map yields keys in ascending order, so a bin's
    // index is its key's rank; only then can each input item be given the index of its bin.
    // Weights let the same code count pixels (1 each) and merge finer bins (their counts).
    const auto plainCount = [](const std::vector<BinKey>& keys, const std::vector<std::uint32_t>& weights) {
        std::map<BinKey, std::uint32_t> counts;
        for (std::size_t i = 0; i < keys.size(); ++i)
            counts[keys[i]] += weights[i];
        std::map<BinKey, ColourBins::Index> ranks;
        ColourBins expected;
        for (const auto& [key, count] : counts) {
            ranks[key] = ColourBins::Index(expected.size());
            expected.keys.push_back(key);
            expected.counts.push_back(count);
        }
        std::vector<ColourBins::Index> binOf;
        for (const BinKey key : keys)
            binOf.push_back(ranks[key]);
        return std::pair{expected, binOf};
    };
    std::vector<BinKey> pixelKeys;
    for (const Feature& feature : elementsOf(features)) {
        BinKey key = 0;
        // The first channel ends up in the highest byte, so bins sort by channel 0 first.
        for (const std::uint8_t value : feature)
            key = key << 8 | value;
        pixelKeys.push_back(key);
    }
    const auto [expectedBins, expectedBinOfPixel] =
        plainCount(pixelKeys, std::vector<std::uint32_t>(pixelKeys.size(), 1));
    std::vector<BinKey> coarserKeys;
    // Halves all channels at once. The mask removes the bit that each byte receives from the one
    // above: bytes 01 3C shift to 00 9E and are masked to 00 1E, which is 0 and 30.
    for (const BinKey key : expectedBins.keys)
        coarserKeys.push_back(key >> 1 & 0x7F7F7F7F7F7F);
    const auto [expectedCoarser, expectedBinOfFiner] =
        plainCount(coarserKeys, {expectedBins.counts.begin(), expectedBins.counts.end()});
    ASSERT_GT(expectedBins.size(), 150'000u); // the sources of subsample()

    for (const int cpus : {1, 3, 8}) {
        const threads::ScopedCPUCount count(cpus);
        LargeVector<ColourBins::Index> binOfPixel, binOfFiner;
        const ColourBins bins = histogram(features, binOfPixel, {});
        const ColourBins coarser = subsample(bins, binOfFiner, {});
        EXPECT_TRUE(std::ranges::equal(bins.keys, expectedBins.keys) &&
                    std::ranges::equal(bins.counts, expectedBins.counts) &&
                    std::ranges::equal(binOfPixel, expectedBinOfPixel))
            << cpus << " processors";
        EXPECT_TRUE(std::ranges::equal(coarser.keys, expectedCoarser.keys) &&
                    std::ranges::equal(coarser.counts, expectedCoarser.counts) &&
                    std::ranges::equal(binOfFiner, expectedBinOfFiner))
            << cpus << " processors";
    }
}

using Key = std::array<int, featureChannels>;

// Classes of the pixels when `level` low bits of each channel are dropped. Equal keys form one
// element whose score is its pixel count, and the flood runs between keys that differ by 1 in a
// single channel.
std::vector<int> slowClasses(const FeatureArray& features, int level)
{
    std::vector<Key> pixels;
    std::map<Key, int> numbers;
    for (const Feature& feature : elementsOf(features)) {
        std::ranges::transform(feature, pixels.emplace_back().begin(),
                               [&](int value) { return value >> level; });
        ++numbers[pixels.back()];
    }
    std::vector<Key> keys;
    std::vector<int> counts;
    // The map changes its meaning here, from the pixel count of a key to its index in keys and
    // counts. The index is read before push_back grows the vector, so the first key gets 0.
    for (auto& [key, number] : numbers) {
        keys.push_back(key);
        counts.push_back(std::exchange(number, int(counts.size())));
    }
    const std::vector<int> labels = slowFlood(counts, true, [&](int from) {
        std::vector<std::pair<int, int>> steps;
        // Visits the neighbours as channel 0 minus 1, channel 0 plus 1, channel 1 minus 1 and so
        // on. Keys hold ints, so -1 or 256 is simply absent from the map instead of wrapping.
        for (int i = 0; i < 2 * featureChannels; ++i) {
            Key key = keys[from];
            key[i / 2] += i % 2 ? 1 : -1;
            // The lookup must come first, as numbers[key] would insert a missing key. The step
            // level is half the source's count, whatever the target's count is.
            if (numbers.contains(key))
                steps.emplace_back(numbers[key], counts[from] / 2);
        }
        return steps;
    });
    std::vector<int> classes;
    for (const Key& key : pixels)
        classes.push_back(labels[numbers[key]]);
    return classes;
}

TEST(Flood, OfTheColourPyramidEqualsThePlainOne)
{
    // Heaps around 0 and 255, where a step must not carry into the next channel, and one in between.
    std::mt19937 random(2);
    const FeatureArray features = tabulate(makeRect(2, 3, 81, 102), [&](int r, int) {
        Feature feature;
        // In the second form the sum is 255, 256 or 257 and the cast wraps it to 255, 0 or 1.
        for (std::uint8_t& value : feature)
            value = std::uint8_t(r % 3 == 0 ? 120 + random() % 6 + random() % 6
                                            : 255 + random() % 2 + random() % 4 / 3);
        return feature;
    });
    GlobalClassification pyramid;
    pyramid.setFeatures(features);
    pyramid.classify({});

    IntArray classes = createArray<int, 2>(domainOf(features));
    for (int level = 0; level < GlobalClassification::levelCount; ++level) {
        const std::vector<int> expected = slowClasses(features, level);
        EXPECT_EQ(pyramid.partition(classes, level, {}), std::ranges::max(expected) + 1);
        // Class numbers may differ between the two floods, so both are renumbered by first
        // appearance and only the grouping is compared.
        EXPECT_EQ(renumbered(elementsOf(classes)), renumbered(expected)) << "level " << level;
    }
}

TEST(Flood, PriorityQueueKeepsItsOrderUnderAnyMixOfPushesAndPops)
{
    std::mt19937 random(3);
    watershed::ToDosByPriority queue;
    std::set<std::tuple<int, int, int, watershed::Element>> expected;
    for (watershed::Element arrival = 0; arrival < 3000; ++arrival) {
        // The arrival number doubles as the step's target, so a popped step can be identified.
        // Three values each for level, run and serial make ties common.
        const watershed::ToDo step{0, arrival, int(random() % 3), int(random() % 3), int(random() % 3)};
        queue.push(step);
        expected.emplace(-step.level, step.run, step.serial, arrival);
        // Up to arrival 1500 a pop follows with a chance of one in four and the queue grows; after
        // that the chance is 70 in 100 and it drains, so the empty state is reached too.
        while (!expected.empty() && random() % 100 < (arrival < 1500 ? 25 : 70))
            ASSERT_EQ(queue.pop().to, std::get<3>(expected.extract(expected.begin()).value()));
        ASSERT_EQ(queue.empty(), expected.empty());
    }
}

/// Digits, inside a frame of 0.
IntArray digits(const std::vector<std::string>& rows)
{
    const Rect domain = makeRect(0, 0, int(rows.size()) - 1, int(rows[0].size()) - 1);
    // The domain test comes first, because rows[-1] would be read for the frame.
    return tabulate(morphology::expand(domain, 1),
                    [&](int r, int c) { return contains(domain, r, c) ? rows[r][c] - '0' : 0; });
}

TEST(RegionLabelling, AbsorbsLonePixelsAndSplitsDiagonalPieces)
{
    // In the second case the centre joins the 2s into segment 3 and leaves the 1s apart as 1 and
    // 5. In the third it joins the 1s into segment 0 and leaves the 2s apart as 2 and 3. The last
    // case shows that pieces touching only at a corner get separate segments.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"111", "191", "111"}, {"000", "000", "000"}},
        // Up 1, left 2, right 2, down 1: 2 is first to two votes, and the diagonals do not agree.
        {{"33144", "33144", "22922", "55166", "55166"}, {"00122", "00122", "33333", "44566", "44566"}},
        // Here they turn it.
        {{"11144", "11144", "22922", "55166", "55166"}, {"00011", "00011", "22033", "44055", "44055"}},
        {{"191", "111"}, {"010", "000"}},
        {{"1111", "1891", "1111"}, {"0000", "0110", "0000"}},
        {{"1122", "2211"}, {"0011", "2233"}},
    };
    for (const auto& [regions, expected] : cases) {
        const Rect domain = morphology::expand(domainOf(digits(regions)), -1);
        const IntArray segments = createArray<int, 2>(domain);
        const int count = labelRegions(segments, digits(regions));
        EXPECT_EQ(elementsOf(segments), elementsOf(subArray(digits(expected), domain))) << regions[0];
        EXPECT_EQ(count, max(segments) + 1);
    }
}

TEST(ModeClass, TiesGoToTheClassThatGotThereFirst)
{
    IntArray segments = digits({"1122", "1122", "3333"});
    // Segments now count from 0 and the frame becomes -1, which stands for no segment.
    segments -= 1;
    const IntArray classes = digits({"5667", "6578", "4999"});
    // Segment 0 meets 5, 6, 6, 5 in row order, so 6 is the first class to reach two although 5
    // appears first. Segment 3 has no pixels and yields 0.
    EXPECT_EQ(modeClass(4, segments, 10, classes, {}), (std::vector{6, 7, 9, 0}));
}

TEST(ModeClass, OfALargePictureIsThePlainOneOnAnyNumberOfThreads)
{
    // Large enough to be shared out, with few classes so that ties are common. One segment spans the top
    // third of the picture, others are blocks, and some pixels have no segment.
    constexpr int rows = 1501, columns = 3001, classCount = 4;
    std::mt19937 random(7);
    const auto segmentOf = [](int row, int column) {
        if ((row * 7 + column * 3) % 11 == 0)
            return -1;
        return row < rows / 3 ? 0 : 1 + row / 37 * (columns / 97 + 1) + column / 97;
    };
    // Here 1 + 41 * 31 = 1272, one more than the highest number, 1 + 40 * 31 + 30. Blocks start at
    // row 500, so numbers 1 to 403 have no pixels and expect class 0.
    const int segmentCount = 1 + (rows / 37 + 1) * (columns / 97 + 1);
    const IntArray segments = tabulate(makeRect(0, 0, rows - 1, columns - 1), segmentOf);
    const IntArray classes = tabulate(makeRect(0, 0, rows - 1, columns - 1),
                                      [&](int, int) { return static_cast<int>(random() % classCount); });

    std::vector<int> expected(segmentCount), best(segmentCount);
    std::vector<std::array<int, classCount>> counts(segmentCount);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int segment = segments(row, column), member = classes(row, column);
            // The strict comparison keeps the class that reached a count first. A pixel without a
            // segment must not reach the increment, as its index is -1.
            if (segment >= 0 && ++counts[segment][member] > best[segment]) {
                best[segment] = counts[segment][member];
                expected[segment] = member;
            }
        }
    }
    for (const int cpus : {1, 8}) {
        const threads::ScopedCPUCount count(cpus);
        EXPECT_EQ(modeClass(segmentCount, segments, classCount, classes, {}), expected)
            << cpus << " processors";
    }
}

} // namespace
} // namespace classification::test
