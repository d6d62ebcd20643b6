#include "classification/editing/WaveFlood.h"
#include "Editor.h"
#include "classification/editing/UnclaimedRegions.h"
#include "classification/editing/bands.h"
#include "utility/Threads.h"
#include "watershed/Watershed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace classification::test {
namespace {

using auto_blue::Side;
using auto_blue::WaveFlood;
using Element = WaveFlood::Element;

/// A flood's input: walls of Barrier that part the unclaimed pixels into regions of very different sizes,
/// boxes of the sides inside them, and flat levels, on which steps of different sides arrive together.
struct Terrain {
    Terrain(int rows, int columns, int bias, unsigned seed) : bias(bias)
    {
        const Rect area = makeRect(0, 0, rows - 1, columns - 1);
        levels.reference(createArray<std::uint8_t, 2>(area));
        sides.reference(createArray<std::uint8_t, 2>(area));
        std::mt19937 random(seed);
        scatterBoxes(levels, {4, 4, 0, 9, 30, 200, 255}, rows * columns / 400, 30, random);
        scatterBoxes(sides,
                     {auto_blue::Unclaimed, auto_blue::Unclaimed, auto_blue::Unclaimed, auto_blue::Barrier,
                      auto_blue::Stroke, auto_blue::Opposite, auto_blue::Earlier},
                     rows * columns / 40, 4, random);
        // Walls at halving distances, the last ones boxed in, so that the regions range from half the
        // picture to a few pixels.
        for (int column = columns / 2, width = columns / 4; width >= 2; column += width, width /= 2) {
            fill(sides, makeRect(0, column, rows - 1, column), auto_blue::Barrier);
            fill(sides, makeRect(rows / 2, column, rows / 2, columns - 1), auto_blue::Barrier);
        }
        // And a lattice of cells from a few pixels to a few hundred below the left half.
        for (int row = rows / 2; row < rows; row += 9)
            fill(sides, makeRect(row, 0, row, columns / 2), auto_blue::Barrier);
        for (int column = 0, width = 2; column < columns / 2; column += width, width = width % 23 + 3)
            fill(sides, makeRect(rows / 2, column, rows - 1, column), auto_blue::Barrier);
        padd(sides, morphology::expand(area, -1), auto_blue::Barrier);
        // The claimed pixels start the flood in an order of their own, which decides ties.
        for (Element pixel = 0; pixel < Element(sides.size()); ++pixel) {
            const std::uint8_t side = sides.data()[pixel];
            if (side != auto_blue::Unclaimed && side != auto_blue::Barrier)
                seeds.push_back(pixel);
        }
        std::ranges::shuffle(seeds, random);
    }

    ByteArray flood(KaUI* ui = nullptr) const
    {
        ByteArray flooded(sides.copy());
        WaveFlood flood(levels, flooded, bias);
        for (const Element seed : seeds)
            flood.startFrom(seed);
        flood.run(Progress(ui));
        return flooded;
    }

    ByteArray levels, sides;
    std::vector<Element> seeds;
    int bias;
};

bool same(const ByteArray& a, const ByteArray& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

TEST(WaveFlood, SharedOutByRegionsEqualsOnePass)
{
    // A bias of ten or more floods in tiles, which small pictures get only when asked.
    const ScopedPixelsPerBand smallBands(2000);
    for (const int bias : {3, 12}) {
        const auto_blue::ScopedPixelsForTiles tiles(bias >= 10 ? 0 : never);
        const Terrain terrain(150, 230, bias, 11);
        const std::optional<auto_blue::UnclaimedRegions> regions = auto_blue::UnclaimedRegions::find(
            terrain.sides.data(), Element(terrain.sides.size()), Element(terrain.sides.stride(0)), 1 << 20);
        ASSERT_TRUE(regions);
        std::vector<std::size_t> sizes;
        for (int region = 0; region < regions->count(); ++region)
            sizes.push_back(regions->sizeOf(region));
        ASSERT_GT(sizes.size(), 50u);
        ASSERT_GT(std::ranges::max(sizes), 300 * std::ranges::min(sizes));

        std::optional<auto_blue::ScopedPixelsForRegions> onePass(std::in_place, never);
        const ByteArray expected = terrain.flood();
        // The order of the seeds matters here, or the test would not see it kept.
        Terrain reversed = terrain;
        std::ranges::reverse(reversed.seeds);
        ASSERT_FALSE(same(reversed.flood(), expected));

        onePass.reset();
        const auto_blue::ScopedPixelsForRegions shared(0);
        for (const int processors : {1, 4}) {
            const threads::ScopedCPUCount cpus(processors);
            EXPECT_TRUE(same(terrain.flood(), expected))
                << "bias " << bias << ", " << processors << " processors";
        }
    }
}

/// The flood a step at a time through a heap, which the wave flood is to equal.
class PlainFlood {
public:
    explicit PlainFlood(const Terrain& terrain)
        : levels_(terrain.levels), sides_(terrain.sides.copy()), down_(Element(sides_.stride(0))),
          bias_(terrain.bias)
    {
        watershed::Watershed<PlainFlood, watershed::ToDosByPriority> watershed(*this);
        for (const Element seed : terrain.seeds)
            watershed.pushNeighbours(seed);
        watershed.flood();
    }

    const ByteArray& sides() const { return sides_; }

    watershed::Candidates candidates() const
    {
        return watershed::candidatesByByteScore(*this, sides_.size());
    }
    int score(Element pixel) const { return levels_.data()[pixel]; }
    bool isLabelled(Element pixel) const { return sides_.data()[pixel] != auto_blue::Unclaimed; }
    void seed(Element pixel) { sides_.data()[pixel] = auto_blue::Neutral; }
    void extend(Element from, Element to)
    {
        sides_.data()[to] = sides_.data()[from] | auto_blue::floodedFlag;
    }
    void meet(Element, Element) {}
    void forEachStep(Element from, int, const std::function<void(Element, int)>& visit) const
    {
        for (const Element to : {from - down_, from + down_, from - 1, from + 1}) {
            if (!isLabelled(to))
                visit(to, score(to) + bias_);
        }
    }

private:
    const ByteArray& levels_;
    ByteArray sides_;
    Element down_;
    int bias_;
};

TEST(WaveFlood, EqualsThePlainFloodWhereItsWavesAreWide)
{
    // Wide plateaus and terraces in one open region, and seeds of every side along lines across them, so that
    // a wave holds thousands of steps and sends hundreds down to lower levels at a time.
    const int rows = 360, columns = 520;
    for (const int bias : {3, 12}) {
        const auto_blue::ScopedPixelsForTiles tiles(bias >= 10 ? 0 : never);
        const auto_blue::ScopedPixelsForRegions onePass(never);
        Terrain terrain(rows, columns, bias, 3);
        const Rect area = makeRect(0, 0, rows - 1, columns - 1);
        std::mt19937 random(17);
        scatterBoxes(terrain.levels, {60, 60, 61, 50, 40, 20, 200}, 40, 160, random);
        scatterBoxes(terrain.sides,
                     std::vector<std::uint8_t>{auto_blue::Unclaimed, auto_blue::Unclaimed,
                                               auto_blue::Unclaimed, auto_blue::Unclaimed, auto_blue::Stroke,
                                               auto_blue::Opposite},
                     60, 3, random);
        const std::uint8_t sides[] = {auto_blue::Stroke, auto_blue::Opposite, auto_blue::Earlier};
        for (int row = 20, line = 0; row < rows - 20; row += 45, ++line)
            fill(terrain.sides, makeRect(row, 10 + line * 7, row, columns - 60 + line), sides[line % 3]);
        padd(terrain.sides, morphology::expand(area, -1), auto_blue::Barrier);
        terrain.seeds.clear();
        for (Element pixel = 0; pixel < Element(terrain.sides.size()); ++pixel) {
            const std::uint8_t side = terrain.sides.data()[pixel];
            if (side != auto_blue::Unclaimed && side != auto_blue::Barrier)
                terrain.seeds.push_back(pixel);
        }
        std::ranges::shuffle(terrain.seeds, random);

        EXPECT_TRUE(same(terrain.flood(), PlainFlood(terrain).sides())) << "bias " << bias;
    }
}

TEST(UnclaimedRegions, AreTheUnclaimedPixelsThatFourNeighboursJoin)
{
    const Terrain terrain(90, 140, 3, 5);
    const auto count = Element(terrain.sides.size());
    const auto down = Element(terrain.sides.stride(0));
    const std::uint8_t* sides = terrain.sides.data();
    // Numbered as a scan by rows meets them.
    std::vector<int> expected(count, -1);
    std::vector<std::size_t> expectedSizes;
    for (Element pixel = 0; pixel < count; ++pixel) {
        if (sides[pixel] != auto_blue::Unclaimed || expected[pixel] >= 0)
            continue;
        const int region = int(expectedSizes.size());
        expectedSizes.push_back(0);
        std::vector<Element> pending{pixel};
        expected[pixel] = region;
        while (!pending.empty()) {
            const Element at = pending.back();
            pending.pop_back();
            ++expectedSizes.back();
            for (const Element next : {at - down, at + down, at - 1, at + 1}) {
                if (sides[next] == auto_blue::Unclaimed && expected[next] < 0) {
                    expected[next] = region;
                    pending.push_back(next);
                }
            }
        }
    }
    // Bands of a row, of a few rows, and one band.
    for (const std::int64_t bandPixels : {1, 500, 1 << 30}) {
        const ScopedPixelsPerBand bands(bandPixels);
        const threads::ScopedCPUCount cpus(8);
        const std::optional<auto_blue::UnclaimedRegions> regions =
            auto_blue::UnclaimedRegions::find(sides, count, down, 1 << 20);
        ASSERT_TRUE(regions);
        ASSERT_EQ(regions->count(), int(expectedSizes.size())) << bandPixels;
        for (int region = 0; region < regions->count(); ++region)
            EXPECT_EQ(regions->sizeOf(region), expectedSizes[region]) << bandPixels;
        for (Element pixel = 0; pixel < count; ++pixel) {
            if (sides[pixel] == auto_blue::Unclaimed) {
                ASSERT_EQ(regions->regionOf(pixel), expected[pixel]) << pixel << ", " << bandPixels;
            }
        }
        EXPECT_FALSE(auto_blue::UnclaimedRegions::find(sides, count, down, 100)) << bandPixels;
    }
}

/// Records what it is told, and whether two threads ever told it at once.
struct Reports : KaUI {
    void progress(float fraction, const std::string&) override
    {
        if (inside.exchange(true))
            overlapped = true;
        {
            const std::lock_guard lock(mutex);
            fractions.push_back(fraction);
        }
        inside = false;
        if (cancelAt && fraction >= *cancelAt)
            throw PxExCancel();
    }

    std::optional<float> cancelAt;
    std::atomic<bool> inside = false, overlapped = false;
    std::mutex mutex;
    std::vector<float> fractions;
};

TEST(WaveFlood, ReportsInOrderFromOneThreadAtATimeAndStopsWhenCancelled)
{
    // Large enough for several passes to report.
    const Terrain terrain(1200, 1500, 3, 3);
    const auto_blue::ScopedPixelsForRegions shared(0);
    const threads::ScopedCPUCount cpus(4);
    {
        Reports reports;
        terrain.flood(&reports);
        EXPECT_GT(reports.fractions.size(), 20u);
        EXPECT_TRUE(std::ranges::is_sorted(reports.fractions));
        EXPECT_LE(reports.fractions.back(), 0.95f);
        EXPECT_FALSE(reports.overlapped);
    }
    for (const float cancelAt : {0.1f, 0.5f, 0.8f}) {
        Reports reports;
        reports.cancelAt = cancelAt;
        EXPECT_THROW(terrain.flood(&reports), PxExCancel) << cancelAt;
        EXPECT_FALSE(reports.overlapped);
    }
}

} // namespace
} // namespace classification::test
