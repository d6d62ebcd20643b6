/*
 * Checks the texture features and the picture quality grade against results worked out the plain
 * way. Openings and closings are built by two brute-force passes of minimum and maximum and
 * compared pixel by pixel with both library routines; striped pictures of known period are
 * compared with a table of grades.
 */
#include "Pictures.h"
#include "classification/ImageQuality.h"
#include "classification/analysis/textureFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace classification::test {
namespace {

using Members = std::vector<std::pair<int, int>>;

/// The minimum (or maximum) of image(p + sign * e) over the members, with the border repeated.
IntArray extreme(const IntArray& image, const Members& members, int sign, bool maximum)
{
    return tabulate(domainOf(image), [&](int r, int c) {
        std::vector<int> values;
        for (const auto& [dr, dc] : members) {
            values.push_back(image(std::clamp(r + sign * dr, image.lbound(0), image.ubound(0)),
                                   std::clamp(c + sign * dc, image.lbound(1), image.ubound(1))));
        }
        return maximum ? std::ranges::max(values) : std::ranges::min(values);
    });
}

TEST(TextureFeatures, AreOpeningsAndClosingsWithoutSeamsBetweenTiles)
{
    // The window for size 3 is 4 x 4. The disk drops its four corners and keeps 12 offsets; the
    // cross keeps the 7 offsets whose row or column is 0.
    Members disk, cross;
    forEachIndex(makeRect(0, 0, 3, 3), [&](int r, int c) {
        if (r % 3 != 0 || c % 3 != 0)
            disk.emplace_back(r, c);
        if (r == 0 || c == 0)
            cross.emplace_back(r, c);
    });
    const auto image = arrayOf(harness::noisyTiles(260, 70, 1, 5), 3, 8);
    const TextureSettings settings{.size = 3, .rankFraction = 0, .maxBits = 7};

    for (const auto& [features, members] :
         {std::pair{rankFeatures(image, settings), disk}, {rankFeaturesSeparable(image, settings), cross}}) {
        for (int band = 0; band < 3; ++band) {
            // Bands run in the reverse order of the picture's channels, and maxBits = 7 drops the
            // lowest of 8 bits, so 201 becomes 100.
            const IntArray values =
                tabulate(domainOf(image), [&](int r, int c) { return image(r, c)[2 - band] >> 1; });
            // The offsets reach only down and right, so the second pass must mirror them with sign
            // -1; otherwise the result would be displaced.
            const IntArray opening = extreme(extreme(values, members, 1, false), members, -1, true);
            const IntArray closing = extreme(extreme(values, members, 1, true), members, -1, false);
            forEachIndex(domainOf(image), [&, &features = features](int r, int c) {
                ASSERT_EQ(features(r, c)[band], opening(r, c));
                ASSERT_EQ(features(r, c)[band + 3], closing(r, c));
            });
        }
    }
}

TEST(TextureFeatures, SizeZeroKeepsEveryBitInRedGreenBlueOrder)
{
    const auto image = arrayOf(harness::Picture(1, 1, {11, 22, 33, 255}));
    EXPECT_TRUE(all(rankFeatures(image, {0, 0.2f, 3})(0, 0) == Feature(33, 22, 11, 33, 22, 11)));
}

TEST(ImageQuality, CountsTheLagsAtWhichDifferencesRepeat)
{
    // With period 8, columns 0 to 7 are 0 and 8 to 15 are 40. Period 999 exceeds each width in the
    // table, so those pictures are flat.
    const auto stripes = [](int width, int height, int period) {
        return arrayOf(harness::greyPicture(width, height, [=](int x, int) { return x / period % 2 * 40; }));
    };
    // Lags 31..69 hold five multiples of 8, three of 16 and one of 50.
    const std::tuple<int, int, int, int> cases[] = {{400, 4, 8, 2},   {400, 4, 16, 1}, {400, 4, 50, 0},
                                                    {400, 4, 999, 0}, {70, 4, 999, 2}, {72, 4, 8, 0},
                                                    {400, 0, 8, 0}};
    for (const auto& [width, height, period, grade] : cases)
        EXPECT_EQ(estimateImageQuality(stripes(width, height, period)), grade)
            << width << ", period " << period;
}

} // namespace
} // namespace classification::test
