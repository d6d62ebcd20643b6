/*
 * Checks the labelling, boundary tracing and smoothing of partitions against slow independent
 * computations and results worked out by hand. Random pictures come from fixed seeds, and several
 * domains start away from zero, so that a mix-up of array bases shows. Inputs reach one or two
 * pixels beyond the domain under test. Labelling must ignore that ring, whereas tracing treats its
 * labels as neighbours of the outermost pixels.
 */
#include "engine/harness/Grids.h"
#include "morphology/connectedComponents.h"
#include "morphology/domains.h"
#include "morphology/smoothPartition.h"
#include "morphology/vectorise.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace morphology {
namespace {

using harness::forEachIndex;
using harness::tabulate;

TEST(ConnectedComponents, EqualFloodFillsInRasterOrder)
{
    std::mt19937 random(1);
    const Rect domain = makeRect(3, -5, 32, 34);
    // One kind makes the whole domain a single region of 30 * 40 = 1200 pixels, which also bounds
    // how deep the fill below recurses.
    for (const unsigned kinds : {1, 2, 3}) {
        const IntArray input = tabulate(expand(domain, 1), [&](int, int) { return int(random() % kinds); });
        IntArray expected = createFilledArray<int>(domain, -1);
        // The same first label as the ArrayLabels below, so pictures can be compared number for
        // number. Both counters end at the first unused label: three regions take 10, 11 and 12
        // and leave 13.
        int next = 10;
        // The lambda receives itself as an argument because it cannot name itself. The bounds test
        // comes first, as expected covers only the domain, and a pixel is marked before its
        // neighbours are visited, which ends the recursion.
        const auto fillFrom = [&](const auto& self, int r, int c, int value) -> void {
            if (!contains(domain, r, c) || expected(r, c) >= 0 || input(r, c) != value)
                return;
            expected(r, c) = next;
            for (const auto& [dr, dc] : {std::pair{0, 1}, {1, 0}, {0, -1}, {-1, 0}})
                self(self, r + dr, c + dc, value);
        };
        forEachIndex(domain, [&](int r, int c) {
            if (expected(r, c) < 0) {
                fillFrom(fillFrom, r, c, input(r, c));
                ++next;
            }
        });

        IntArray output = createArray<int, 2>(domain);
        ArrayLabels labels{10};
        connectedComponents(output, input, labels);
        EXPECT_EQ(labels.count, next);
        EXPECT_TRUE(all(output == expected));
    }
}

TEST(ConnectedComponents, OfATallPictureAreTheSameOnAnyNumberOfThreads)
{
    // Tall enough to be labelled in many bands: noise, and combs whose teeth hang from their first row or
    // meet only in their last, so that regions join across many seams and start far above where they join.
    const Rect domain = makeRect(2, -3, 402, 157);
    std::mt19937 random(2);
    const std::vector<IntArray> inputs{
        tabulate(expand(domain, 1), [&](int, int) { return int(random() % 2); }),
        tabulate(expand(domain, 1), [](int r, int c) { return r == 402 || c % 4 == 0 ? c % 4 == 0 : 2; }),
        tabulate(expand(domain, 1), [](int r, int c) { return r == 2 || c % 3 != 1 ? 5 : r % 7; }),
    };
    for (const IntArray& input : inputs) {
        // A flood fill from each pixel that none has reached, in raster order.
        IntArray expected = createFilledArray<int>(domain, -1);
        int next = 3;
        forEachIndex(domain, [&](int row, int column) {
            if (expected(row, column) >= 0)
                return;
            // An explicit stack, because a region here can hold tens of thousands of pixels and
            // recursion could nest as deeply.
            std::vector<std::pair<int, int>> pending{{row, column}};
            expected(row, column) = next;
            while (!pending.empty()) {
                const auto [r, c] = pending.back();
                pending.pop_back();
                for (const auto& [dr, dc] : {std::pair{0, 1}, {1, 0}, {0, -1}, {-1, 0}}) {
                    if (contains(domain, r + dr, c + dc) && expected(r + dr, c + dc) < 0 &&
                        input(r + dr, c + dc) == input(r, c)) {
                        // Marked when pushed, not when popped, so that no pixel enters the stack
                        // twice.
                        expected(r + dr, c + dc) = next;
                        pending.emplace_back(r + dr, c + dc);
                    }
                }
            }
            ++next;
        });
        for (const int cpus : {1, 8}) {
            const threads::ScopedCPUCount count(cpus);
            IntArray output = createArray<int, 2>(domain);
            ArrayLabels labels{3};
            connectedComponents(output, input, labels);
            EXPECT_EQ(labels.count, next) << cpus << " processors";
            EXPECT_TRUE(all(output == expected)) << cpus << " processors";
        }
    }
}

/// Each boundary as its two labels and its vertices, all single digits: "10: 00 01".
std::vector<std::string> trace(const std::vector<std::string>& rows, int ring)
{
    // The rows must not be empty, and the first one sets the width for all.
    const Rect domain = makeRect(0, 0, int(rows.size()) - 1, int(rows[0].size()) - 1);
    // Pixels outside the drawing get the label ring. If that equals a label inside, there is no
    // boundary between the two along the rim.
    const IntArray labels = tabulate(
        expand(domain, 1), [&](int r, int c) { return contains(domain, r, c) ? rows[r][c] - '0' : ring; });
    std::vector<Boundary<int>> boundaries;
    vectorisePartition(boundaries, labels, domain);

    std::vector<std::string> texts;
    for (const auto& [sides, path] : boundaries) {
        texts.push_back(std::to_string(sides.first) + std::to_string(sides.second) + ":");
        for (const Index& vertex : path)
            texts.back() += " " + std::to_string(vertex[0]) + std::to_string(vertex[1]);
    }
    return texts;
}

// A vertex is a pixel corner: 11 is the top left corner of pixel (1, 1). Closed paths repeat their
// first vertex at the end.
TEST(Vectorise, TracesInTheOrderOfAScanByColumns)
{
    using Texts = std::vector<std::string>;
    EXPECT_EQ(trace({"00", "00"}, 0), Texts{});
    EXPECT_EQ(trace({"000", "010", "000"}, 0), Texts{"10: 11 12 22 21 11"});
    // The two pixels labelled 1 touch only at corner 11, and each keeps a loop of its own.
    EXPECT_EQ(trace({"01", "10"}, 0), (Texts{"10: 10 11 21 20 10", "10: 01 02 12 11 01"}));
    // With a ring of its own label, three or four cracks meet at 01, 10, 11, 12 and 21. Paths end
    // at such corners, so they are open here.
    EXPECT_EQ(trace({"01", "10"}, 2), (Texts{"20: 01 00 10", "21: 10 20 21", "01: 21 11 10", "01: 01 11 12",
                                             "21: 12 02 01", "02: 12 22 21"}));
    // The ring shares label 0 with the top left pixels, so corner 02 is no junction. Only 22 and
    // 23 are, and all three paths run between them.
    EXPECT_EQ(trace({"001", "001", "222"}, 0),
              (Texts{"02: 22 21 20 30 31 32 33 23", "01: 23 13 03 02 12 22", "12: 23 22"}));
}

TEST(Vectorise, EveryCrackIsTracedOnceWithItsLabelsOnTheRightSides)
{
    std::mt19937 random(2);
    const Rect domain = makeRect(4, -30, 23, 109);
    for (const unsigned kinds : {2, 4}) {
        ByteArray labels =
            tabulate(expand(domain, 1), [&](int, int) { return std::uint8_t(random() % kinds); });
        padd(labels, domain, 0);
        std::size_t cracks = 0;
        // One row and one column more than the domain, so that the cracks along its bottom and
        // right edges count too. This relies on a uniform ring, since pixels of row 24 are also
        // compared with each other.
        forEachIndex(makeRect(4, -30, 24, 110), [&](int r, int c) {
            cracks += (labels(r, c) != labels(r - 1, c)) + (labels(r, c) != labels(r, c - 1));
        });

        std::vector<Boundary<std::uint8_t>> boundaries;
        vectorisePartition(boundaries, labels, domain);

        // The sum of an edge's two ends is twice its middle, which keeps the key in whole numbers:
        // 11 to 12 gives (2, 3).
        std::set<std::pair<int, int>> middles; // doubled
        for (const auto& [sides, path] : boundaries) {
            for (std::size_t i = 1; i < path.size(); ++i) {
                const Index sum(path[i - 1] + path[i]), step(path[i] - path[i - 1]);
                ASSERT_EQ(std::abs(step[0]) + std::abs(step[1]), 1);
                ASSERT_TRUE(middles.emplace(sum[0], sum[1]).second);
                // The first label lies to the right of the direction of travel. From 11 to 12 the
                // step is (0, 1), so this reads pixel (1, 1) and the next line pixel (0, 1). The
                // shift rounds down for negative columns as well: -59 becomes -30, where a
                // division would give -29.
                ASSERT_EQ(labels((sum[0] + step[1]) >> 1, (sum[1] - step[0]) >> 1), sides.first);
                ASSERT_EQ(labels((sum[0] - step[1]) >> 1, (sum[1] + step[0]) >> 1), sides.second);
            }
        }
        // Repeats were ruled out above, so an edge that was never traced makes this count fall
        // short.
        EXPECT_EQ(middles.size(), cracks);
    }
}

TEST(SmoothPartition, RemovesWhatIsThinnerThanTheRadius)
{
    const Rect domain = makeRect(0, 0, 8, 8);
    const Rect line = makeRect(4, 0, 4, 8), band = makeRect(0, 3, 8, 5), island = makeRect(3, 3, 5, 5);
    // A line one pixel thick goes between radius 0.52 and 0.53, and shapes three pixels thick go
    // between 1 and 1.5. The full domain has to withstand even radius 100, although the pixels
    // around it start as 0.
    const struct {
        Rect shape;
        float radius;
        bool survives;
    } cases[] = {{line, 0.52f, true}, {line, 0.53f, false},  {band, 1, true},    {band, 1.5f, false},
                 {island, 1, true},   {island, 1.5f, false}, {domain, 100, true}};
    for (const auto& each : cases) {
        ByteArray partition = tabulate(
            expand(domain, 2), [&](int r, int c) { return std::uint8_t(contains(each.shape, r, c)); });
        smoothPaddedPartition(partition, domain, each.radius);
        forEachIndex(domain, [&](int r, int c) {
            // A shape stays exactly as it was or vanishes into the background label 0; nothing in
            // between is accepted.
            ASSERT_EQ(partition(r, c), each.survives && contains(each.shape, r, c))
                << "radius " << each.radius;
        });
    }
}

} // namespace
} // namespace morphology
