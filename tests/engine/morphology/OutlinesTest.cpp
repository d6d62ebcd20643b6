/*
 * Checks three steps that work on outlines: smoothing a path of grid points into a line, dropping
 * points that lie close to a chord, and cutting corners. A path whose last point repeats its first
 * is closed and has to stay closed, while an open one keeps its two ends. One split stack serves
 * all cases of a test, so simplifying must leave it empty.
 */
#include "morphology/outlines.h"

#include <gtest/gtest.h>

#include <tuple>

namespace morphology {
namespace {

void expectLine(const Polyline& line, const Polyline& expected)
{
    ASSERT_EQ(line.size(), expected.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_FLOAT_EQ(line[i][0], expected[i][0]) << "point " << i;
        EXPECT_FLOAT_EQ(line[i][1], expected[i][1]) << "point " << i;
    }
}

TEST(Outlines, FiltersKeepEndsAndClosure)
{
    const Path square{{1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}}, hook{{0, 0}, {0, 1}, {0, 2}, {1, 2}};
    const Polyline plainHook{{0, 0}, {0, 1}, {0, 2}, {1, 2}};
    // Filter 0 takes the middle of each edge, and 1 and 2 take two points on each edge. Filters 3
    // to 5 mix a point with its neighbours: 4 weighs them 0.2, 0.6 and 0.2, which moves (0, 2) to
    // (0.2, 1.8). The numbers 10 and -1 leave the points as they are.
    const std::tuple<int, Path, Polyline> cases[] = {
        {0, square, {{1, 1.5}, {1.5, 2}, {2, 1.5}, {1.5, 1}, {1, 1.5}}},
        {0, hook, {{0, 0}, {0, 0.5}, {0, 1.5}, {0.5, 2}, {1, 2}}},
        {1, {{0, 0}, {0, 1}}, {{0, 0}, {0, 1 / 3.0f}, {0, 2 / 3.0f}, {0, 1}}},
        {2,
         square,
         {{1, 1.25}, {1, 1.75}, {1.25, 2}, {1.75, 2}, {2, 1.75}, {2, 1.25}, {1.75, 1}, {1.25, 1}, {1, 1.25}}},
        {3, square, {{1.25, 1.75}, {1.75, 1.75}, {1.75, 1.25}, {1.25, 1.25}, {1.25, 1.75}}},
        {4, hook, {{0, 0}, {0, 1}, {0.2f, 1.8f}, {1, 2}}},
        {5, hook, {{0, 0}, {0, 1}, {0.16666667f, 1.8333334f}, {1, 2}}},
        {10, hook, plainHook},
        {-1, hook, plainHook},
    };
    SplitStack stack;
    for (const auto& [filter, path, expected] : cases) {
        SCOPED_TRACE(filter);
        expectLine(smoothOutline(path, {filter, 0, 0}, stack), expected);
    }
}

TEST(Outlines, SimplifyingKeepsOnlyWhatLiesBeyondTheTolerance)
{
    const Polyline square{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // A point exactly at the tolerance goes, as (0.5, 5) does. (1, 4) and (1, 6) both lie 1 from
    // the chord; the first stays, and the second is then only 0.33 from the new chord. A closed
    // line keeps its farthest point even within the tolerance.
    const std::tuple<float, Polyline, Polyline> cases[] = {
        {0.6f, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}, {{0, 0}, {0, 2}, {2, 2}}},
        {0.6f, square, square},
        {2, square, {{0, 0}, {1, 1}, {0, 0}}},
        {0.5f, {{0, 0}, {0.5, 5}, {0, 10}}, {{0, 0}, {0, 10}}},
        {0.5f, {{0, 0}, {0.75, 5}, {0, 10}}, {{0, 0}, {0.75, 5}, {0, 10}}},
        {0.9f, {{0, 0}, {1, 4}, {1, 6}, {0, 10}}, {{0, 0}, {1, 4}, {0, 10}}},
    };
    SplitStack stack;
    // Copies each case, because simplifyPath edits the line in place and the cases are const.
    for (auto [tolerance, line, expected] : cases) {
        simplifyPath(line, stack, {tolerance});
        expectLine(line, expected);
        EXPECT_TRUE(stack.empty());
    }
}

TEST(Outlines, RoundingCutsCornersByAtMostAQuarterLeg)
{
    // A right angle is cut at 0.4 times the root of 2, and a straight run at 0.4. Legs of length 1
    // cap the cut at 0.25, and a line that turns straight back is not cut.
    constexpr float cut = 0.5656854f, rest = 3.4343147f;
    const std::pair<Polyline, Polyline> cases[] = {
        {{{0, 0}, {0, 4}, {0, 8}}, {{0, 0}, {0, 3.6f}, {0, 4.4f}, {0, 8}}},
        {{{0, 0}, {0, 4}, {4, 4}}, {{0, 0}, {0, rest}, {cut, 4}, {4, 4}}},
        {{{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {0, 0.75}, {0.25, 1}, {1, 1}}},
        {{{0, 0}, {0, 4}, {0, 1}}, {{0, 0}, {0, 4}, {0, 1}}},
        {{{0, 0}, {0, 4}, {0, 4}, {4, 4}}, {{0, 0}, {0, 4}, {4, 4}}},
        {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}},
         {{0, rest}, {cut, 4}, {rest, 4}, {4, rest}, {4, cut}, {rest, 0}, {cut, 0}, {0, cut}, {0, rest}}},
    };
    for (auto [line, expected] : cases) {
        vectorise::roundCorners(0.4f, line);
        expectLine(line, expected);
    }
}

} // namespace
} // namespace morphology
