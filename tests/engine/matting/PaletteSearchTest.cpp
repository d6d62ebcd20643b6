#include "matting/bestFit.h"

#include "engine/harness/Grids.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace harness;
using namespace tarvik::matting;

QuadTree treeOf(const ColourArray<std::uint8_t>& image, const ByteArray& status, int wanted, double distance,
                Progress progress = {})
{
    return buildPalettes(image, {&status, 1, 1, wanted}, distance, progress);
}

Palette topOf(const QuadTree& tree)
{
    unsigned level = 0;
    return findPalette(tree, {0, 0}, unsigned(tree.size()) - 1, level);
}

TEST(QuadTree, HoldsTheMarkedPixelsOfOneClassAndServesEmptyCellsFromAbove)
{
    const Rect area = makeRect(3, 3, 14, 14);
    const auto image = tabulate(area, [](int r, int c) {
        return Colour8{{std::uint8_t(r), std::uint8_t(c), 0, 255}};
    });
    ByteArray status = createFilledArray<std::uint8_t>(area, PxStForeground);
    status(3, 3) = status(4, 8) = status(5, 9) = PxStForeground | PxStRegionMark;
    status(4, 9) = PxStBackground | PxStRegionMark;
    ProgressLog log;
    const QuadTree tree = treeOf(image, status, PxStForeground, 20, log.range());
    EXPECT_EQ(log.positions, (std::vector{0.5f, 0.75f, 0.875f, 0.9375f}));

    struct Case {
        Index position;
        unsigned level;
        std::vector<PaletteColour> colours;
    };
    for (const Case& c : {Case{{5, 8}, 0, {{4, 8, 0}, {5, 9, 0}}}, Case{{7, 11}, 1, {{4, 8, 0}}},
                          Case{{7, 7}, 2, {{3, 3, 0}}}, Case{{14, 14}, 3, {{3, 5, 0}}}}) {
        unsigned level = 0;
        std::vector<PaletteColour> colours;
        for (const Candidate& member : findPalette(tree, c.position, 0, level).allMembers())
            colours.push_back(member.colour);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(colours, c.colours);
    }

    const QuadTree none = treeOf(image, status, PxStComplex, 20);
    EXPECT_TRUE(hasNoColours(none));
    EXPECT_THROW(bestFitOverall({5, 5}, tree, none, {}, 0, 0, 0), const char*);
}

TEST(BestFit, ScoresTheDistanceToTheSegment)
{
    struct Case {
        Vector3 fg, colour;
        float score, alpha;
    };
    for (const Case& c : {Case{{2, 2, 2}, {1, 1, 1}, 0, 0.5f}, Case{{2, 0, 0}, {3, 0, 0}, -1, 1},
                          Case{{0, 0, 0}, {3, 4, 0}, -5, 0}, Case{{4, 0, 0}, {1, 3, 4}, -5, 0.25f},
                          Case{{4, 0, 0}, {-2, 0, 0}, -2, 0}}) {
        const SegmentFit fit = calculateLAC(c.fg, {0, 0, 0}, c.colour);
        EXPECT_EQ(fit.score, c.score);
        EXPECT_EQ(fit.alpha, c.alpha);
        EXPECT_EQ(fit.closest, scaled(c.fg, c.alpha));
    }
}

struct SlowChoice {
    std::size_t fg = 0, bg = 0;
    float score = std::numeric_limits<float>::lowest();
};

SlowChoice slowBestPair(std::span<const Candidate> fgs, std::span<const Candidate> bgs,
                        const PaletteColour& colour)
{
    SlowChoice best;
    for (std::size_t f = 0; f < fgs.size(); ++f) {
        for (std::size_t b = 0; b < bgs.size(); ++b) {
            const SegmentFit fit =
                calculateLAC(toVector(fgs[f].colour), toVector(bgs[b].colour), toVector(colour));
            const auto total = float(fit.score + fgs[f].penalty + bgs[b].penalty);
            if (total > best.score)
                best = {f, b, total};
        }
    }
    return best;
}

TEST(BestFit, ChoosesTheSamePairAsPlainLoops)
{
    std::mt19937 random(1);
    const Rect area = makeRect(0, 0, 31, 31);
    // Few distinct colours make many ties; many make full palettes.
    for (const auto& [limit, distance] : {std::pair(5u, 1.0), std::pair(256u, 12.0), std::pair(256u, 90.0)}) {
        const auto image = randomColours<std::uint8_t>(area, limit, 255, random);
        ByteArray status = randomStatuses(area, "KD", random);
        status |= PxStRegionMark;
        const QuadTree fgTree = treeOf(image, status, PxStForeground, distance);
        const QuadTree bgTree = treeOf(image, status, PxStBackground, distance);
        const Palette fg = topOf(fgTree), bg = topOf(bgTree);

        for (int round = 0; round < 100; ++round) {
            const auto channel = [&, limit = limit] { return std::uint16_t(random() % (limit + 3)); };
            const PaletteColour colour{channel(), channel(), channel()};
            const SlowChoice clusters = slowBestPair(fg.centres(), bg.centres(), colour);
            const SlowChoice members = slowBestPair(fg.members(clusters.fg), bg.members(clusters.bg), colour);
            const PairFit fit = bestFitClustCenterApprox(fg, bg, colour);
            ASSERT_EQ(fit.fg, fg.members(clusters.fg)[members.fg].colour);
            ASSERT_EQ(fit.bg, bg.members(clusters.bg)[members.bg].colour);
            ASSERT_EQ(fit.score, members.score);
        }
    }
}

TEST(BestFit, ClimbsOnlyWhileTheFitIsPoor)
{
    const ByteArray status = statusGrid({"KDbbbbbK"}, PxStRegionMark);
    auto image = createFilledArray<Colour8>(domainOf(status), {});
    image(0, 0) = {{200, 0, 0, 255}};
    image(0, 7) = {{100, 100, 0, 255}};
    const QuadTree fgTree = treeOf(image, status, PxStForeground, 5),
                   bgTree = treeOf(image, status, PxStBackground, 5);
    const auto fit = [&](PaletteColour colour, float threshold) {
        return bestFitOverall({0, 0}, fgTree, bgTree, colour, 0, 0, threshold);
    };

    EXPECT_EQ(fit({25, 25, 0}, -0.01f).fg, (PaletteColour{100, 100, 0}));
    EXPECT_EQ(fit({25, 25, 0}, -0.01f).alpha, 0.25f);
    EXPECT_EQ(fit({25, 25, 0}, -30).fg, (PaletteColour{200, 0, 0}));
    EXPECT_EQ(fit({0, 0, 9}, -0.01f).fg, (PaletteColour{200, 0, 0})) << "among equals the finest stays";
}

} // namespace
