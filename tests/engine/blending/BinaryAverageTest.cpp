#include "classification/blending/binaryAverage.h"

#include "engine/harness/Grids.h"

#include <gtest/gtest.h>

namespace {

using namespace classification;
using namespace harness;

/// One row of greys at full resolution, all of it in the region.
BlendScene<1> sceneOf(const std::string& letters, const std::vector<std::uint8_t>& greys, std::uint8_t ratio)
{
    const ByteArray status = statusGrid({letters, letters, letters}, PxStRegionMark);
    const Rect area = domainOf(status);
    const auto input = tabulate(area, [&](int, int x) {
        return Colour8{{greys[x], greys[x], greys[x], 255}};
    });
    return {copyOf(input, area),
            input,
            {1, 1},
            1,
            input,
            status,
            area,
            createFilledArray<std::uint8_t>(area, ratio),
            propagateByDistance(status)};
}

TEST(BinaryAverage, DistanceTakesOverAsTheReferencesComeCloserOrTheRatioRises)
{
    struct Case {
        std::uint8_t deleteGrey, ratio;
        int alpha;
    };
    // The second pixel has the Keep colour, so colour alone makes it opaque; distance alone gives it 229.
    // Greys 10 apart are 17.3 apart in colour, a weight of 0.53; a ratio of 2/3 halves the weight.
    for (const Case& c : {Case{100, 0, 229}, Case{110, 0, 243}, Case{114, 0, 255}, Case{114, 85, 229},
                          Case{200, 85, 255}, Case{200, 170, 242}}) {
        BlendScene<1> scene = sceneOf("KbbbD", {100, 100, 100, c.deleteGrey, c.deleteGrey}, c.ratio);
        blendAverage(scene, scene.band, BlendOctaves, {}, {});
        EXPECT_EQ(scene.output(1, 1).alpha(), c.alpha) << int(c.deleteGrey) << ' ' << int(c.ratio);
    }
}

TEST(BinaryAverage, ASpeckMovesTheAlphaLessThanItsColourWould)
{
    BlendScene<1> scene = sceneOf("KbbbD", {200, 120, 120, 120, 40}, 0);
    scene.input(1, 2) = {{160, 160, 160, 255}};
    blendAverage(scene, scene.band, BlendOctaves, {}, {});
    EXPECT_EQ(scene.output(1, 2).alpha(), 159) << "a share of 1/2 * (1 - 1/2 + 1/4)";
    EXPECT_EQ(scene.status(1, 2), PxStComplex | PxStMarks);
}

TEST(BinaryAverage, APixelStandsInForAClassThatTheBandLacks)
{
    BlendScene<1> scene = sceneOf("bbD", {200, 200, 40}, 0);
    blendAverage(scene, scene.band, BlendOctaves, {}, {});
    EXPECT_EQ(scene.output(1, 0), (Colour8{{200, 200, 200, 255}}));
}

} // namespace
