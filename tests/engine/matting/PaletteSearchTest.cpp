/*
 * Checks the quad tree of palettes built from the marked pixels of one class, then the choice of a
 * foreground and background pair for a colour. Tests make a small picture and a status grid, turn
 * them into one tree per class, and compare cells or fits with fixed values or with a plain, slow
 * computation of the same thing. Cell numbers are absolute: at a given level, a pixel's cell is
 * its row and column shifted right by the level plus one. Random generators have fixed seeds, so a
 * failure repeats.
 */
#include "matting/Cluster.h"
#include "matting/bestFit.h"
#include "utility/Threads.h"

#include "engine/harness/Grids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <span>
#include <vector>

namespace {

using namespace harness;
using namespace tarvik::matting;

QuadTree treeOf(const ColourArray<std::uint8_t>& image, const ByteArray& status, int wanted, double distance,
                Progress progress = {})
{
    return buildPalettes(image, {&status, 1, 1, wanted}, distance, progress);
}

// Starts the search at the coarsest level, so the tree needs at least one level and the picture
// has to reach position {0, 0}.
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
    // (4, 9) has the mark but the other class, and shares a finest cell with (4, 8) and (5, 9). A
    // tree that ignored the class would show its colour there.
    status(3, 3) = status(4, 8) = status(5, 9) = PxStForeground | PxStRegionMark;
    status(4, 9) = PxStBackground | PxStRegionMark;
    ProgressLog log;
    const QuadTree tree = treeOf(image, status, PxStForeground, 20, log.range());
    EXPECT_TRUE(std::ranges::is_sorted(log.positions));
    EXPECT_EQ(log.positions.back(), 1);

    struct Case {
        Index position;
        unsigned level;
        std::vector<PaletteColour> colours;
    };
    // The finest cell of (5, 8) covers rows 4 to 5 and columns 8 to 9 and holds two colours. That
    // of (7, 11) is empty, so its parent answers, with the two condensed to their mean rounded
    // down, {4, 8, 0}. Level 3 merges the condensed colours of its children, not the pixels: {3,
    // 3, 0} and {4, 8, 0} give {3, 5, 0}, where the three pixels would give {4, 6, 0}.
    for (const Case& c : {Case{{5, 8}, 0, {{4, 8, 0}, {5, 9, 0}}}, Case{{7, 11}, 1, {{4, 8, 0}}},
                          Case{{7, 7}, 2, {{3, 3, 0}}}, Case{{14, 14}, 3, {{3, 5, 0}}}}) {
        unsigned level = 0;
        std::vector<PaletteColour> colours;
        for (const Candidate& member : findPalette(tree, c.position, 0, level).allMembers())
            colours.push_back(member.colour);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(colours, c.colours);
    }

    // No pixel has this status. A fit needs colours of both classes, so one empty tree makes it
    // throw.
    const QuadTree none = treeOf(image, status, PxStComplex, 20);
    EXPECT_TRUE(hasNoColours(none));
    EXPECT_THROW(bestFitOverall({5, 5}, tree, none, {}, 0, 0, 0), const char*);
}

TEST(QuadTree, MovesTheBarByThePixelsThatItsStripesSelectAndHearsACancelAtOnce)
{
    std::mt19937 random(3);
    {
        // Four stripes of 32 rows, one thread; only the last stripe holds pixels of the class.
        const threads::ScopedCPUCount oneThread(1);
        const Rect area = makeRect(0, 0, 127, 99);
        const auto image = randomColours<std::uint8_t>(area, 256, 255, random);
        ByteArray status = createFilledArray<std::uint8_t>(area, PxStBackground);
        // Each of the three stripes above has 16 rows of two-pixel cells, which gives the bound of
        // 3 * 16 early reports below.
        status(makeRect(96, 0, 127, 99)) = PxStForeground | PxStRegionMark;

        ProgressLog log;
        treeOf(image, status, PxStForeground, 12, log.range());
        ASSERT_TRUE(std::ranges::is_sorted(log.positions));
        EXPECT_EQ(log.positions.back(), 1);
        // The empty stripes go by in the first tenth, and the last moves the bar a little at a time.
        EXPECT_GE(std::ranges::count_if(log.positions, [](float position) { return position < 0.1f; }),
                  3 * 16);
        float largestStep = log.positions.front();
        for (std::size_t i = 1; i < log.positions.size(); ++i)
            largestStep = std::max(largestStep, log.positions[i] - log.positions[i - 1]);
        EXPECT_LT(largestStep, 0.1f);
    }

    // Sixteen stripes on four threads: once a report has cancelled, the workers still at their stripes report
    // nothing more.
    const threads::ScopedCPUCount fourThreads(4);
    const Rect area = makeRect(0, 0, 511, 99);
    const auto image = randomColours<std::uint8_t>(area, 256, 255, random);
    const ByteArray status = createFilledArray<std::uint8_t>(area, PxStForeground | PxStRegionMark);
    // The counter is atomic because several workers may report at once. Exactly one report finds
    // the count equal to cancelAt, so a single throw has to stop them all.
    struct Cancelling : KaUI {
        void progress(float, const std::string&) override
        {
            if (++reports == cancelAt)
                throw PxExCancel();
        }
        int cancelAt = 0;
        std::atomic<int> reports = 0;
    };
    for (const int cancelAt : {1, 5, 40}) {
        Cancelling cancelling;
        cancelling.cancelAt = cancelAt;
        Progress progress;
        progress.ui = &cancelling;
        // The exception must come out on the calling thread, whichever worker raised it. A later
        // report would push the count past cancelAt.
        EXPECT_THROW(treeOf(image, status, PxStForeground, 12, progress), PxExCancel);
        EXPECT_EQ(cancelling.reports, cancelAt);
    }
}

// Drops penalties and the borders between clusters, so equal lists mean the same colours in the
// same order, not the same clusters.
std::vector<PaletteColour> coloursOf(const Palette& palette)
{
    std::vector<PaletteColour> colours;
    for (const Candidate& member : palette.allMembers())
        colours.push_back(member.colour);
    return colours;
}

TEST(QuadTree, ACoarserCellSplitsItsChildrensColoursInTheOrderOfTheirRowsAndColumns)
{
    std::mt19937 random(5);
    const Rect area = makeRect(0, 0, 37, 45);
    const auto image = randomColours<std::uint8_t>(area, 256, 255, random);
    ByteArray status = randomStatuses(area, "KDbbb", random);
    status |= PxStRegionMark;
    constexpr double distance = 12;
    const QuadTree tree = treeOf(image, status, PxStForeground, distance);

    int gathered = 0;
    for (unsigned level = 1; level < tree.size(); ++level) {
        const Rect& cells = tree[level].cells();
        const Rect& below = tree[level - 1].cells();
        for (int row = cells.lbound(0); row <= cells.ubound(0); ++row) {
            for (int column = cells.lbound(1); column <= cells.ubound(1); ++column) {
                Cluster whole;
                // The children of a cell are rows 2 * row and 2 * row + 1, and columns likewise.
                // With 38 rows of pixels, level 0 has cell rows 0 to 18, so row 9 of level 1 has
                // only child row 18 and the bound keeps the loop off row 19.
                for (int childRow = 2 * row; childRow <= std::min(2 * row + 1, below.ubound(0)); ++childRow) {
                    for (int child = 2 * column; child <= std::min(2 * column + 1, below.ubound(1));
                         ++child) {
                        const std::vector<PaletteColour> colours =
                            coloursOf(tree[level - 1].row(childRow).at(child));
                        whole.colours.insert(whole.colours.end(), colours.begin(), colours.end());
                    }
                }
                std::vector<PaletteColour> expected;
                if (!whole.colours.empty()) {
                    // The statistics are taken once all colours are in. The split uses the full
                    // distance, and each cluster is then condensed at half of it, here 6.
                    whole.computeStatistics();
                    for (Cluster& cluster : splitPalette(whole, distance)) {
                        condense(cluster, distance / 2);
                        expected.insert(expected.end(), cluster.colours.begin(), cluster.colours.end());
                    }
                    ++gathered;
                }
                ASSERT_EQ(coloursOf(tree[level].row(row).at(column)), expected)
                    << "level " << level << " cell " << row << ", " << column;
            }
        }
    }
    // Level 1 alone has 10 by 12 cells, so this shows that the loops compared filled palettes and
    // not just empty ones.
    EXPECT_GT(gathered, 100);
}

// The sizes are compared first, because the loop asks both palettes for the same cluster numbers.
// Penalties count too: they enter the scores, so palettes alike only in colour could choose
// different pairs.
bool samePalettes(const Palette& a, const Palette& b)
{
    const auto same = [](std::span<const Candidate> x, std::span<const Candidate> y) {
        return std::ranges::equal(x, y, [](const Candidate& p, const Candidate& q) {
            return p.colour == q.colour && p.penalty == q.penalty;
        });
    };
    if (a.size() != b.size() || !same(a.centres(), b.centres()))
        return false;
    for (std::size_t cluster = 0; cluster < a.size(); ++cluster) {
        if (!same(a.members(cluster), b.members(cluster)))
            return false;
    }
    return true;
}

TEST(QuadTree, KeepsTheFullPalettesOfTheCellsOverItsSitesAndDropsTheRest)
{
    std::mt19937 random(7);
    // Several stripes of rows, levels above them, and sites on part of the picture only.
    const Rect area = makeRect(5, 3, 140, 77);
    const auto image = randomColours<std::uint8_t>(area, 256, 255, random);
    ByteArray status = randomStatuses(area, "KDb", random);
    status |= PxStRegionMark;
    const Rect sitesArea = makeRect(20, 10, 120, 60);
    // About 2 pixels in 100 get the value 2 and 48 the value 1. The lookup below asks for 2, so
    // the ones must not keep a cell alive.
    const ByteArray sites = tabulate(sitesArea, [&](int, int) {
        const unsigned draw = random() % 100;
        return std::uint8_t(draw < 2 ? 2 : draw < 50 ? 1 : 0);
    });

    for (const PxPixelStatus wanted : {PxStForeground, PxStBackground}) {
        const QuadTree full = treeOf(image, status, wanted, 12);
        ProgressLog log;
        const QuadTree kept =
            buildPalettes(image, {&status, 1, 1, wanted}, 12, log.range(), LookupSites{&sites, 2});
        ASSERT_EQ(kept.size(), full.size());
        EXPECT_TRUE(std::ranges::is_sorted(log.positions));
        EXPECT_EQ(log.positions.back(), 1);

        // Counts only cells that hold colours in the full tree, so that cells empty in both trees
        // cannot satisfy the bounds at the end.
        int keptCells = 0, droppedCells = 0;
        for (unsigned level = 0; level < full.size(); ++level) {
            const Rect& cells = full[level].cells();
            ASSERT_TRUE(kept[level].cells() == cells);
            const int shift = int(level) + 1;
            for (int row = cells.lbound(0); row <= cells.ubound(0); ++row) {
                for (int column = cells.lbound(1); column <= cells.ubound(1); ++column) {
                    // The coarsest level is kept whole; below it a cell stays only if a site
                    // shifts into it. A site at (20, 10), for example, keeps cell (10, 5) at level
                    // 0 and cell (2, 1) at level 2.
                    bool overSite = level + 1 == full.size();
                    for (int y = sitesArea.lbound(0); y <= sitesArea.ubound(0); ++y) {
                        for (int x = sitesArea.lbound(1); x <= sitesArea.ubound(1); ++x)
                            overSite |= (sites(y, x) & 2) && y >> shift == row && x >> shift == column;
                    }
                    const Palette palette = kept[level].row(row).at(column);
                    if (overSite)
                        ASSERT_TRUE(samePalettes(palette, full[level].row(row).at(column)))
                            << "level " << level << " cell " << row << ", " << column;
                    else
                        ASSERT_TRUE(palette.empty())
                            << "level " << level << " cell " << row << ", " << column;
                    (overSite ? keptCells : droppedCells) += !full[level].row(row).at(column).empty();
                }
            }
        }
        EXPECT_GT(keptCells, 100);
        EXPECT_GT(droppedCells, 1000);
    }
}

TEST(BestFit, ScoresTheDistanceToTheSegment)
{
    struct Case {
        Vector3 fg, colour;
        float score, alpha;
    };
    // The background is black, so the nearest point of the segment is the foreground times alpha,
    // and the score is minus the distance to it. For {1, 3, 4} and the foreground {4, 0, 0} that
    // point is {1, 0, 0}: alpha 0.25, score -5. Colours past an end clamp alpha to 0 or 1, and a
    // segment without length gives alpha 0.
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

// Scores every pair, with foregrounds in the outer loop. The strict comparison keeps the first of
// equal pairs, which settles ties by order, and sums are rounded to float first so that a tie in
// float counts as one. Empty lists leave the lowest score.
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
            // Channels go up to limit + 2, which is 258 for a limit of 256, so some colours lie
            // outside what a byte picture can hold.
            const auto channel = [&, limit = limit] { return std::uint16_t(random() % (limit + 3)); };
            const PaletteColour colour{channel(), channel(), channel()};
            // The best pair of centres picks one cluster on each side, and only the members of
            // those two compete. The result may therefore score below the best pair of all
            // members.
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
    // The K pixels at columns 0 and 7 are the foreground. They first share a cell at level 2, so a
    // search from {0, 0} meets the second colour only after two climbs.
    const ByteArray status = statusGrid({"KDbbbbbK"}, PxStRegionMark);
    auto image = createFilledArray<Colour8>(domainOf(status), {});
    image(0, 0) = {{200, 0, 0, 255}};
    image(0, 7) = {{100, 100, 0, 255}};
    const QuadTree fgTree = treeOf(image, status, PxStForeground, 5),
                   bgTree = treeOf(image, status, PxStBackground, 5);
    const auto fit = [&](PaletteColour colour, float threshold) {
        return bestFitOverall({0, 0}, fgTree, bgTree, colour, 0, 0, threshold);
    };

    // {25, 25, 0} lies 25 away from the segment between black and {200, 0, 0}, a score of -25.
    // That is poor against -0.01, so the search climbs to {100, 100, 0}, which fits exactly at
    // alpha 0.25. Against -30 it is good enough, and the search stays.
    EXPECT_EQ(fit({25, 25, 0}, -0.01f).fg, (PaletteColour{100, 100, 0}));
    EXPECT_EQ(fit({25, 25, 0}, -0.01f).alpha, 0.25f);
    EXPECT_EQ(fit({25, 25, 0}, -30).fg, (PaletteColour{200, 0, 0}));
    // For both foregrounds the nearest point is black, at a distance of 9, so climbing finds no
    // better score.
    EXPECT_EQ(fit({0, 0, 9}, -0.01f).fg, (PaletteColour{200, 0, 0})) << "among equals the finest stays";
}

template <typename T>
void expectRowsFitAsEachPixelAlone(unsigned limit, T maximum, double distance, float threshold,
                                   std::mt19937& random, const Rect& area = makeRect(0, 0, 40, 70))
{
    // Wide enough that many pixels meet the same palettes, more than are scored together.
    const auto image = randomColours<T>(area, limit, maximum, random);
    ByteArray status = randomStatuses(area, "KDbb", random);
    status |= PxStRegionMark;
    // Hides the function of the same name above, which takes byte pictures only, while T may be
    // wider.
    const auto treeOf = [&](PxPixelStatus wanted) {
        return buildPalettes(image, {&status, 1, 1, wanted}, distance, Progress{});
    };
    const QuadTree fgTree = treeOf(PxStForeground), bgTree = treeOf(PxStBackground);

    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        std::vector<RowPixel> pixels;
        for (int column = area.lbound(1); column <= area.ubound(1); ++column) {
            // Leaves out about a quarter of the columns, so the row has gaps between its pixels.
            if (random() % 4 == 0)
                continue;
            // The second remainder brings the channel back into the range of T: with a limit of
            // 256 and bytes, a draw of 257 becomes 1.
            const auto channel = [&] { return std::uint16_t(random() % (limit + 2) % (maximum + 1u)); };
            const Colour<T>& own = image(row, column);
            pixels.push_back({column, random() % 2 ? PaletteColour{own[0], own[1], own[2]}
                                                   : PaletteColour{channel(), channel(), channel()}});
        }
        std::vector<OverallFit> fits(pixels.size());
        bestFitsAlongRow(row, pixels, fgTree, bgTree, threshold, maximum, fits);
        for (std::size_t pixel = 0; pixel < pixels.size(); ++pixel) {
            const OverallFit alone = bestFitOverall({row, pixels[pixel].column}, fgTree, bgTree,
                                                    pixels[pixel].colour, 0, 0, threshold);
            ASSERT_EQ(fits[pixel].fg, alone.fg) << "row " << row << " column " << pixels[pixel].column;
            ASSERT_EQ(fits[pixel].bg, alone.bg) << "row " << row << " column " << pixels[pixel].column;
            // Comparing bits is stricter than comparing values, as it also tells 0 from -0.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fits[pixel].alpha),
                      std::bit_cast<std::uint32_t>(alone.alpha));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fits[pixel].score),
                      std::bit_cast<std::uint32_t>(alone.score));
        }
    }
}

TEST(BestFit, FitsARowBitForBitAsEachPixelAlone)
{
    // One generator runs through all the calls, so adding or moving a call changes the pictures of
    // those after it.
    std::mt19937 random(11);
    // Few colours make ties and palettes of one cluster; a loose threshold ends some climbs early.
    expectRowsFitAsEachPixelAlone<std::uint8_t>(3, 255, 220, -0.01f, random);
    expectRowsFitAsEachPixelAlone<std::uint8_t>(6, 255, 1, -0.01f, random);
    expectRowsFitAsEachPixelAlone<std::uint8_t>(256, 255, 12, -0.01f, random);
    expectRowsFitAsEachPixelAlone<std::uint8_t>(256, 255, 40, -25, random);
    // Many small clusters: many pairs of centres score close to the best held, as do pixels beyond the
    // ends of a pair.
    expectRowsFitAsEachPixelAlone<std::uint8_t>(256, 255, 4, -0.01f, random);
    expectRowsFitAsEachPixelAlone<std::uint8_t>(24, 255, 1, -0.01f, random);
    // Rows of thousands of pixels, which go a thousand at a time.
    expectRowsFitAsEachPixelAlone<std::uint8_t>(256, 255, 12, -0.01f, random, makeRect(0, 0, 2, 4199));
    // Colours too wide for the quotient to be taken in floats.
    expectRowsFitAsEachPixelAlone<std::uint16_t>(65536, 65535, 3000, -0.01f, random);
    expectRowsFitAsEachPixelAlone<std::uint16_t>(65536, 65535, 9000, -2000, random);
    expectRowsFitAsEachPixelAlone<std::uint16_t>(65536, 65535, 300, -0.01f, random);
    expectRowsFitAsEachPixelAlone<std::uint16_t>(24, 65535, 1, -0.01f, random);
}

} // namespace
