/*
 * Tests the matting of blended pixels from fitted foreground and background colours. The
 * refinement of the two colour maps is compared with slow whole-map versions written here for
 * clarity. The matte itself is checked on small status strips whose middle pixel has a known
 * mixture, in several pixel formats. The remaining tests cover the progress bar, which should
 * follow the work and not the rows, and regions in which there is nothing to do or nothing to fit
 * from.
 */
#include "matting/paletteMatte.h"

#include "engine/harness/Grids.h"
#include "matting/refinement.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace classification;
using namespace harness;
using namespace tarvik::matting;
using Map = ColourMap<std::uint16_t>;

Index clampedInto(const Rect& area, int row, int column)
{
    // Positions outside the area take the nearest pixel inside, so the border is repeated
    // outwards.
    return {std::clamp(row, area.lbound(0), area.ubound(0)),
            std::clamp(column, area.lbound(1), area.ubound(1))};
}

Map slowMedian(const Map& map)
{
    return tabulate(domainOf(map), [&](int row, int column) {
        Vec<std::uint16_t, 3> median;
        for (int channel = 0; channel < 3; ++channel) {
            std::vector<std::uint16_t> values;
            forEachIndex(makeRect(row - 1, column - 1, row + 1, column + 1), [&](int r, int c) {
                values.push_back(map(clampedInto(domainOf(map), r, c))[channel]);
            });
            std::ranges::sort(values);
            // The middle of nine sorted values. Channels are sorted apart, so the result may be a
            // colour that no pixel has.
            median[channel] = values[4];
        }
        return median;
    });
}

void slowBorrow(Map& map, const ByteArray& status, float scale)
{
    const auto isKeep = [&](const Index& pixel, float shift) {
        const auto working = [&](int axis) {
            // Takes an output pixel's centre to the working pixel that holds it, moved back by
            // `shift` working pixels. At scale 2, pixel 4 gives 4.5 / 2 = 2.25 and so 2, but with
            // a shift of 0.5 it gives 1.75 and so 1.
            return int(std::floor((float(pixel[axis]) + 0.5f) / scale - shift));
        };
        return (status(clampedInto(domainOf(status), working(0), working(1))) & PxStForeground) != 0;
    };
    forEachIndex(domainOf(map), [&](int row, int column) {
        // Walks the 3 by 3 neighbourhood row by row without its centre, which is 4: 5, for
        // instance, is the pixel to the right. The first neighbour that qualifies wins, so the
        // order is part of the result.
        for (const int k : {0, 1, 2, 3, 5, 6, 7, 8}) {
            const Index neighbour = clampedInto(domainOf(map), row + k / 3 - 1, column + k % 3 - 1);
            if (isKeep({row, column}, 0.5f) && !isKeep(neighbour, 0)) {
                // Written in place while the map is being scanned, so a later pixel may borrow a
                // colour that was itself borrowed.
                map(row, column) = map(neighbour);
                break;
            }
        }
    });
}

TEST(Refinement, EqualsTheWholeMapVersionWhateverTheSkippedPixelsHold)
{
    std::mt19937 random(1);
    const auto anyColour = [&](int, int) {
        return Vec<std::uint16_t, 3>{std::uint16_t(random()), std::uint16_t(random()),
                                     std::uint16_t(random())};
    };
    for (const float scale : {1.0f, 2.0f, 4.0f, 8.0f}) {
        const ByteArray status = randomStatuses(makeRect(2, 3, 15, 14), "KKKb", random);
        const Rect area = scaledToOutput(domainOf(status), OutputScale(scale));
        const RegionSampler region(status, domainOf(status), area, OutputScale(scale));
        // About one pixel in 25 is wanted, which leaves many that the refinement may skip.
        const ByteArray read = tabulate(area, [&](int, int) { return std::uint8_t(random() % 25 == 0); });
        const ByteArray inputs = refinementInputs(read, region);

        Map fitted = tabulate(area, anyColour);
        // Pixels outside `inputs` get noise in place of the fitted colour, so a refinement that
        // reads one of them gives a different result from the slow version.
        Map fg = tabulate(area, [&](int r, int c) { return inputs(r, c) ? fitted(r, c) : anyColour(r, c); });
        Map bg = copyOf(fg, area);
        refineMaps(fg, bg, region, inputs, {});

        // Must come before slowBorrow(), which changes `fitted`: the foreground is the median of
        // the map as fitted, the background the median after borrowing.
        const Map expectedFg = slowMedian(fitted);
        slowBorrow(fitted, status, scale);
        const Map expectedBg = slowMedian(fitted);
        forEachIndex(area, [&](int row, int column) {
            // Only the pixels that will be read have a defined result to compare.
            if (!read(row, column))
                return;
            ASSERT_EQ(fg(row, column), expectedFg(row, column));
            ASSERT_EQ(bg(row, column), expectedBg(row, column));
        });
    }
}

/// The middle pixel of a strip whose Keep is `keep` in channel 0, whose Delete is black, and whose Blend is
/// `mix`.
template <int N>
typename PixelFormat<N>::Pixel matted(int keep, int mix)
{
    using Channel = typename PixelFormat<N>::Channel;
    const ByteArray status = statusGrid({"KbbbD"}, PxStRegionMark);
    const Rect area = domainOf(status);
    const PixelArray<N> input = tabulate(area, [&](int, int x) {
        // Indexes the five values by column, so the three Blend pixels in the middle share one
        // colour.
        return Colour<Channel>{
            {Channel(std::array{keep, mix, mix, mix, 0}[x]), 0, 0, PixelFormat<N>::maximum}};
    });
    PixelArray<N> output = copyOf(input, area);
    EXPECT_EQ(paletteMatte<N>(output, input, status, area, {1, 1}, {}, {}), PxOk);
    return output(0, 2);
}

TEST(PaletteMatte, OpacityFollowsASoftenedRampBetweenEstimatesThatDiffer)
{
    // Against a Keep of 200, a straight ramp would give 180 about 230 and 20 about 25. The
    // softened one pushes both outwards, to 242 and 13, and leaves the middle near one half.
    for (const auto& [mix, alpha] : {std::pair(180, 242), {150, 210}, {100, 127}, {50, 45}, {20, 13}, {0, 0}})
        EXPECT_EQ(matted<1>(200, mix).alpha(), alpha);
    // The output takes the estimated foreground colour, not the mixture that was put in.
    EXPECT_EQ(matted<1>(200, 50)[0], 200);
    // The mixture equals Delete exactly and would be fully transparent, but with estimates only 11
    // apart it stays opaque. At 17 apart it lies about halfway between the two outcomes.
    EXPECT_EQ(matted<1>(11, 0).alpha(), 255) << "too alike to tell apart";
    EXPECT_EQ(matted<1>(17, 0).alpha(), 126) << "half trusted";

    // The same distances count in the raw units of the deep formats.
    EXPECT_EQ(matted<2>(30, 15).alpha(), 32767);
    EXPECT_EQ(matted<3>(30, 15).alpha(), 16384);
    EXPECT_EQ(matted<2>(60000, 30000), (Colour16{{60000, 0, 0, 32767}}));
}

TEST(PaletteMatte, TheBarFollowsTheFittedPixelsNotTheRows)
{
    // The same picture, and the same counts of each class, with its Blend rows at the top or at the bottom.
    const threads::ScopedCPUCount oneThread(1);
    const auto reportsWithBlendIn = [](int first, int last) {
        std::vector<std::string> rows(64, std::string(16, 'K'));
        for (int row = 0; row < 64; ++row) {
            rows[std::size_t(row)].replace(8, 8, 8, 'D');
            // Replaces four Keep and four Delete pixels, so each Blend row costs both classes the
            // same wherever it stands.
            if (row >= first && row <= last)
                rows[std::size_t(row)].replace(4, 8, 8, 'b');
        }
        const ByteArray status = statusGrid(rows, PxStRegionMark);
        const Rect area = domainOf(status);
        const PixelArray<1> input = tabulate(area, [&](int row, int column) {
            const char letter = rows[std::size_t(row)][std::size_t(column)];
            // Blend lies in columns 4 to 11, so its red runs from 96 to 159, between the 0 of
            // Delete and the 200 of Keep.
            const std::uint8_t red = letter == 'K' ? 200 : letter == 'D' ? 0 : std::uint8_t(60 + 9 * column);
            return Colour8{{red, std::uint8_t(row), 0, 255}};
        });
        PixelArray<1> output = copyOf(input, area);
        ProgressLog log;
        EXPECT_EQ(paletteMatte<1>(output, input, status, area, {1, 1}, {}, log.range()), PxOk);
        EXPECT_TRUE(std::ranges::is_sorted(log.positions));
        return log.positions;
    };
    const std::vector<float> atTop = reportsWithBlendIn(0, 7), atBottom = reportsWithBlendIn(56, 63);
    // The comparison below pairs reports by index, which needs equally many in both logs.
    ASSERT_EQ(atTop.size(), atBottom.size());
    // Through the rows without Blend the fit has little to do, and the bar moves little: with the Blend at
    // the top it runs ahead through the fit, and at the bottom it catches up at its end.
    float ahead = 0;
    for (std::size_t i = 0; i < atTop.size(); ++i)
        ahead = std::max(ahead, atTop[i] - atBottom[i]);
    // Without this margin a bar that merely counted rows, and so moved alike in both pictures,
    // would pass.
    EXPECT_GT(ahead, 0.2f);
    EXPECT_EQ(atTop.back(), atBottom.back());
}

TEST(PaletteMatte, NothingToMatteIsNoFailure)
{
    // The image has two columns and the statuses four, so columns 2 and 3 have no output pixels.
    const auto image = createFilledArray<Colour8>(makeRect(0, 0, 0, 1), {{9, 9, 9, 255}});
    const ByteArray done = statusGrid({"bbbb"}, PxStMarks), pending = statusGrid({"bbbb"}, PxStRegionMark);
    const auto matte = [&](const ByteArray& status, const Rect& bounds) {
        return matteRegionByPalettes(image, image, image, status, bounds, {1, 1}, {}, {});
    };
    EXPECT_EQ(matte(done, makeRect(0, 0, 0, 3)), PxOk);
    EXPECT_EQ(matte(pending, makeRect(0, 2, 0, 3)), PxOk) << "beside the output";
    // Here pending pixels do lie over the output, but the strip has neither Keep nor Delete from
    // which to estimate colours.
    EXPECT_EQ(matte(pending, makeRect(0, 0, 0, 3)), PxRefused);
}

} // namespace
