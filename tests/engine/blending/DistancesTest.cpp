/*
 * Checks the class distances, both as lengths of shortest paths and as whole steps, against
 * results reached another way: a slow relaxation, sums along a row and short rows worked out by
 * hand. Each test builds a status map, computes the distances from it and compares entry [0] with
 * the way to Keep and entry [1] with the way to Delete. The path lengths are compared exactly, so
 * the order in which steps are added counts too.
 */
#include "classification/blending/distances.h"

#include "engine/harness/Grids.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace classification;
using namespace harness;

/// Relaxes every open pixel until nothing changes.
FloatArray slowDistances(const ByteArray& status, PxPixelStatus wanted)
{
    const Rect area = domainOf(status);
    const auto isOpen = [&](int r, int c) { return !(status(r, c) & (PxStForeground | PxStBackground)); };
    // Pixels of either class start at 0 and stay there, since no sum of steps is smaller.
    FloatArray distances = tabulate(area, [&](int r, int c) { return isOpen(r, c) ? unreachedDistance : 0; });
    // The exchange clears the flag before each sweep, so the loop ends after the first sweep that
    // changes nothing.
    for (bool changed = true; std::exchange(changed, false);) {
        forEachIndex(area, [&](int row, int column) {
            forEachIndex(intersection(area, makeRect(row - 1, column - 1, row + 1, column + 1)), [&](int r,
                                                                                                     int c) {
                const float through = distances(r, c) + (r == row || c == column ? 0.9619349f : 1.3604507f);
                // A path may come through an open pixel or start at the wanted class. The other
                // class also holds 0 and would pass for a source without this check.
                if ((isOpen(r, c) || (status(r, c) & wanted)) && through < distances(row, column)) {
                    distances(row, column) = through;
                    changed = true;
                }
            });
        });
    }
    return distances;
}

TEST(Distances, EqualTheShortestPathsThroughOpenPixelsToTheBit)
{
    std::mt19937 random(1);
    // From dense classes with enclosed pockets, through long paths and sources far apart, where few pixels
    // share a distance, to a map without Keep.
    for (const std::string& letters :
         {std::string("KDDDDb."), "KD" + std::string(12, 'b'), "KDDD" + std::string(900, '.'),
          "KD" + std::string(1500, '.'), std::string("Dbbbbb")}) {
        // The domain starts at row -3 and column 7, so an index that forgets the lower bounds
        // shows up.
        const ByteArray status = randomStatuses(makeRect(-3, 7, 56, 57), letters, random);
        const ClassDistanceMap fast = propagateByDistance(status);
        const FloatArray toKeep = slowDistances(status, PxStForeground);
        const FloatArray toDelete = slowDistances(status, PxStBackground);
        ASSERT_TRUE(fast.domain() == domainOf(status));
        forEachIndex(domainOf(status), [&](int row, int column) {
            ASSERT_EQ(fast(row, column)[0], toKeep(row, column));
            ASSERT_EQ(fast(row, column)[1], toDelete(row, column));
        });
    }
}

TEST(Distances, AFrontThatPausesAnywhereReachesTheSameDistancesAndReportsInOrder)
{
    std::mt19937 random(2);
    const ByteArray status = randomStatuses(makeRect(0, 0, 47, 60), "KDbbbbbbb.", random);
    const ClassDistanceMap whole = propagateByDistance(status);
    for (const long long pixelsPerStep : {1LL, 7LL, 500LL}) {
        SCOPED_TRACE(pixelsPerStep);
        ProgressLog log;
        const ClassDistanceMap paused = propagateByDistance(status, log.range(), pixelsPerStep);
        forEachIndex(domainOf(status), [&](int row, int column) {
            ASSERT_EQ(paused(row, column)[0], whole(row, column)[0]);
            ASSERT_EQ(paused(row, column)[1], whole(row, column)[1]);
        });
        EXPECT_TRUE(std::ranges::is_sorted(log.positions));
        EXPECT_EQ(log.positions.back(), 1);
        // The map has 48 * 61 = 2928 pixels, so even steps of 500 have to pause more than once.
        EXPECT_GT(log.positions.size(), pixelsPerStep < 100 ? 20u : 2u);
    }
}

TEST(Distances, AMapOfManyBandsOfRowsIsSeededAndReachedInEachOfThem)
{
    // Keep down the left side and Delete down the right, with open pixels between: the shortest path along a
    // row takes only axial steps, added one by one. The map is prepared in several bands of rows, on
    // several threads.
    const int rows = 1500, columns = 400;
    const ByteArray status = tabulate(makeRect(0, 0, rows - 1, columns - 1), [&](int, int column) {
        return std::uint8_t(column == 0 ? PxStForeground : column == columns - 1 ? PxStBackground : 0);
    });
    const threads::ScopedCPUCount cpus(8);
    const ClassDistanceMap distances = propagateByDistance(status);
    // Adding step by step repeats the rounding of the path itself; column * 0.9619349f could
    // differ in the last bits and fail the exact comparison.
    std::vector<float> along(columns, 0);
    for (int column = 1; column < columns; ++column)
        along[column] = along[column - 1] + 0.9619349f;
    forEachIndex(makeRect(0, 1, rows - 1, columns - 2), [&](int row, int column) {
        ASSERT_EQ(distances(row, column)[0], along[column]) << row << ", " << column;
        // Mirrors the index, as the way to Delete is counted from the right: column 398 is one
        // step from column 399.
        ASSERT_EQ(distances(row, column)[1], along[columns - 1 - column]) << row << ", " << column;
    });
}

TEST(Distances, OnlyTheTilesWithAPixelOfNeitherClassHoldMemory)
{
    // Keep on the left and Delete on the right of a stripe three pixels wide, which crosses the border
    // between two columns of tiles.
    const Rect image = makeRect(0, 0, 639, 639);
    const ByteArray status = tabulate(image, [](int, int column) {
        return std::uint8_t(column < 318 ? PxStForeground : column > 320 ? PxStBackground : 0);
    });
    const ClassDistanceMap distances = propagateByDistance(status);

    // Ten tiles to a side of 640 make each 64 pixels wide, so a border lies at column 320: columns
    // 318 and 319 fall into one column of tiles and 320 into the next.
    EXPECT_EQ(distances.tileCount(), 20u) << "two columns of ten tiles out of a hundred";
    const float one = 0.9619349f, two = one + one, three = two + one;
    for (const int row : {0, 333, 639}) {
        EXPECT_EQ(distances(row, 318)[0], one);
        EXPECT_EQ(distances(row, 318)[1], three);
        EXPECT_EQ(distances(row, 320)[0], three);
        EXPECT_EQ(distances(row, 320)[1], one);
        EXPECT_EQ(distances(row, 100)[0] + distances(row, 100)[1], 0) << "Keep, where no tile was made";
        EXPECT_EQ(distances(row, 317)[0] + distances(row, 317)[1], 0) << "Keep, in a tile that was";
    }
}

TEST(Distances, StepsCrossQualifiedPixelsButNotPlainOnes)
{
    ByteArray status = statusGrid({"K.D.D."});
    // Column 2 is now a qualified Delete pixel. Paths pass through it, so column 3 is 3 steps from
    // Keep, and it is no source itself: its own way to Delete is the 2 steps to column 4. The
    // plain Delete there blocks the way, which leaves column 5 without a path to Keep.
    status(0, 2) |= PxStProtected;
    const ClassStepMap steps = classDistances(status);

    const int toKeep[] = {0, 1, 2, 3, 0, unreachedSteps}, toDelete[] = {0, 3, 2, 1, 0, 1};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(steps(0, column)[0], toKeep[column]);
        EXPECT_EQ(steps(0, column)[1], toDelete[column]);
    }
}

TEST(Distances, StepsSaturateBelowTheUnreachedValue)
{
    const ClassStepMap steps = classDistances(statusGrid({"K" + std::string(66000, '.')}));
    EXPECT_EQ(steps(0, 65533)[0], 65533);
    // Counts stop at 65534, so a long path stays distinct from an unreached pixel and does not
    // wrap round to a small number.
    EXPECT_EQ(steps(0, 65535)[0], 65534);
    EXPECT_EQ(steps(0, 66000)[0], 65534);
}

} // namespace
