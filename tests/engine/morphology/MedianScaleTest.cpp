/*
 * Checks the reduction of pictures by blocks of 2, 4 and 8 pixels a side, where each target pixel
 * takes the median of its block in each channel. The larger blocks leave out pixels at their
 * corners, which the insets describe. The main test compares every target pixel with a sorted list
 * of its block; the others fix the rounding, the pixels left untouched and the smallest source
 * allowed.
 */
#include "morphology/medianScale.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace morphology {
namespace {

Array2<ScaledPixel> flatImage(int height, int width, std::uint8_t value)
{
    return createFilledArray<ScaledPixel>(makeRect(0, 0, height - 1, width - 1), ScaledPixel(value));
}

/// `insets` gives, for each row of the block, how many pixels are left out at either end.
int plainMedian(const Array2<ScaledPixel>& source, int top, int left, int channel,
                const std::vector<int>& insets)
{
    const int side = int(insets.size());
    std::vector<int> values;
    for (int row = 0; row < side; ++row) {
        for (int column = insets[row]; column < side - insets[row]; ++column)
            values.push_back(source(top + row, left + column)[channel]);
    }
    std::ranges::sort(values);
    // The three block shapes hold 4, 12 and 52 pixels. These counts are even, so the median is the
    // mean of the two middle values, rounded down.
    return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

TEST(MedianScale, EqualsThePlainMedianWithTheRemainderTakenFromTheLastPixels)
{
    const std::pair<decltype(&medianScaleImage<1>), std::vector<int>> cases[] = {
        {medianScaleImage<1>, {0, 0}},
        {medianScaleImage2Oct, {1, 0, 0, 1}},
        {medianScaleImage3Oct, {2, 1, 0, 0, 0, 0, 1, 2}},
    };
    std::mt19937 random(2);
    // The largest picture is cut into bands of rows on several threads at every scale.
    const threads::ScopedCPUCount fourProcessors(4);
    for (const auto& [scale, insets] : cases) {
        const int side = int(insets.size());
        for (const auto& [height, width] : {std::pair{8, 8}, {21, 16}, {16, 11}, {19, 141}, {2101, 2059}}) {
            Array2<ScaledPixel> source = flatImage(height, width, 0);
            // std::ref keeps one generator running; a copy would give every pixel the same four
            // values.
            for (ScaledPixel& pixel : source)
                std::generate_n(pixel.data(), 4, std::ref(random));
            Array2<ScaledPixel> scaled = flatImage((height + side - 1) / side, (width + side - 1) / side, 0);

            // The shifted index base shows that blocks count from the source's own first pixel,
            // not from index 0.
            scale(scaled, source.reindex(Index(5, -3)));

            for (auto pixel = scaled.begin(); pixel != scaled.end(); ++pixel) {
                // A height of 21 in blocks of 8 needs three target rows. The last block would
                // start at 16 and moves back to 13, so that it ends on the last source row.
                const int top = std::min(pixel.position()[0] * side, height - side);
                const int left = std::min(pixel.position()[1] * side, width - side);
                for (int channel = 0; channel < 4; ++channel)
                    ASSERT_EQ((*pixel)[channel], plainMedian(source, top, left, channel, insets));
            }
        }
    }
}

TEST(MedianScale, RoundsDownAndLeavesUnreachedPixels)
{
    Array2<ScaledPixel> block = flatImage(2, 2, 0), scaled = flatImage(2, 2, 99);
    block(0, 0) = ScaledPixel(10, 0, 7, 255);
    block(0, 1) = ScaledPixel(200, 0, 7, 255);
    block(1, 0) = ScaledPixel(30, 255, 7, 255);
    block(1, 1) = ScaledPixel(40, 255, 9, 255);

    medianScaleImage<1>(scaled, block);

    // Channel 0 sorts to 10, 30, 40, 200 and gives 35; channel 1 has 127.5 between its middle
    // values and gives 127.
    EXPECT_TRUE(blitz::all(scaled(0, 0) == ScaledPixel(35, 127, 7, 255)));
    EXPECT_EQ(scaled(1, 1)[0], 99);
}

TEST(MedianScale, RefusesASourceSmallerThanABlockButCopiesIt)
{
    Array2<ScaledPixel> scaled = flatImage(1, 5, 99);
    EXPECT_THROW(medianScaleImage<1>(scaled, flatImage(1, 10, 7)), const char*);
    EXPECT_EQ(scaled(0, 0)[0], 99);

    medianScaleImage<0>(scaled, flatImage(1, 10, 7));
    EXPECT_EQ(scaled(0, 4)[3], 7);
}

} // namespace
} // namespace morphology
