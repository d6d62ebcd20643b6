/*
 * Checks the engine's calls that work on whole images: making a status image from alpha values,
 * reducing a picture and grading its quality. Small helpers build the pictures and pass their
 * sizes and row lengths on, and the tests compare the result or expect a refusal. The refused
 * reductions must also leave the target as it was.
 */
#include "engine/harness/Session.h"

#include <gtest/gtest.h>

using namespace harness;

namespace {

template <typename Channel>
std::vector<int> statusesFor(int pixelType, std::vector<Channel> alphas)
{
    // One column, so that the rows' padding is crossed too.
    PictureOf<Channel> picture(1, int(alphas.size()));
    for (int y = 0; y < picture.height; ++y)
        picture.at(0, y)[3] = alphas[y];
    const Session s(flatGrey(1, 1));
    const PxImage* image =
        PxNewStatusImage(s.context, 1, picture.height, picture.rowBytes(), pixelType, picture.pixels.data());
    // A row of one status still takes 4 bytes, so the loop below steps by rowBytes and not by the
    // width.
    EXPECT_EQ(image->rowBytes, 4);
    std::vector<int> statuses;
    for (int y = 0; y < picture.height; ++y)
        statuses.push_back(static_cast<const PxPixelStatus*>(image->data)[y * image->rowBytes]);
    return statuses;
}

TEST(StatusImage, HoldsOnlyFullyOpaquePixels)
{
    EXPECT_EQ(statusesFor<std::uint8_t>(PxPixelColour8, {0xFF, 0xFE, 0}), (std::vector{1, 0, 0}));
    // The opaque value depends on the pixel type and must match exactly: 0xFFFF here, but 0x8000
    // in the next line, where 0xFFFF does not count.
    EXPECT_EQ(statusesFor<std::uint16_t>(PxPixelColour16, {0x8000, 0xFFFF}), (std::vector{0, 1}));
    EXPECT_EQ(statusesFor<std::uint16_t>(PxPixelColour15, {0x8000, 0xFFFF}), (std::vector{1, 0}));
    EXPECT_EQ(statusesFor<std::uint8_t>(7, {0, 0}), (std::vector{1, 1}));
}

TEST(StatusImage, NeedsPixelsOnlyWhereItReadsThem)
{
    const Session s(flatGrey(5, 3));
    EXPECT_NE(PxNewStatusImage(s.context, 5, 3, 0, PxPixelByte, nullptr), nullptr);
    // Five pixels of four channels take 20 bytes a row at 8 bits and 40 at 16 bits, so the next
    // call is refused for its row length although it has pixels.
    EXPECT_EQ(PxNewStatusImage(s.context, 5, 3, 20, PxPixelColour8, nullptr), nullptr);
    EXPECT_EQ(PxNewStatusImage(s.context, 5, 3, 20, PxPixelColour16, s.picture.pixels.data()), nullptr);
    EXPECT_EQ(PxNewStatusImage(s.context, 5, -3, 0, PxPixelByte, nullptr), nullptr);
    // 65536 * 65536 is 2 to the power of 32, which no longer fits in 32 bits.
    EXPECT_EQ(PxNewStatusImage(s.context, 1 << 16, 1 << 16, 0, PxPixelByte, nullptr), nullptr);
}

PxStatus scale(Picture& to, const Picture& from, int pixelType = PxPixelColour8)
{
    return PxScaleImage(to.width, to.height, to.rowBytes(), pixelType, to.pixels.data(), from.width,
                        from.height, from.rowBytes(), PxPixelColour8, from.pixels.data(), nullptr, nullptr);
}

TEST(ScaleImage, ReducesByEachDivisor)
{
    // Each block has a single grey, so its reduction must give that grey exactly. The largest is
    // 10 * 4 + 50 * 2 = 140, which fits in a byte.
    const auto greyOfBlock = [](int x, int y) { return 10 * x + 50 * y; };
    for (const int divisor : {1, 2, 4, 8}) {
        const Picture source = greyPicture(
            5 * divisor, 3 * divisor, [&](int x, int y) { return greyOfBlock(x / divisor, y / divisor); });
        Picture reduced(5, 3);
        EXPECT_EQ(scale(reduced, source), PxOk);
        EXPECT_EQ(reduced, greyPicture(5, 3, greyOfBlock)) << divisor;
    }
    // 9 / 4 rounds up to 3, so a size that is no multiple of the divisor is accepted.
    Picture roundedUp(3, 3);
    EXPECT_EQ(scale(roundedUp, flatGrey(9, 9)), PxOk);
    EXPECT_EQ(roundedUp, flatGrey(3, 3));
}

TEST(ScaleImage, SaysWhenItCannot)
{
    Picture reduced(8, 8);
    // To reach 8, a size of 7 would have to grow, 40 and 48 need the divisors 5 and 6, and 65 / 8
    // rounds up to 9.
    for (const int size : {7, 40, 48, 65})
        EXPECT_EQ(scale(reduced, flatGrey(size, size)), PxRefused) << size;
    EXPECT_EQ(scale(reduced, flatGrey(16, 7)), PxRefused);
    EXPECT_EQ(scale(reduced, flatGrey(16, 16), PxPixelByte), PxRefused);
    EXPECT_EQ(reduced, Picture(8, 8));

    // Too small for one block of its reduction: a picture's size, not a fault of the engine.
    const std::pair<Picture, Picture> tooSmall[] = {{Picture(50, 1), flatGrey(100, 1)},
                                                    {Picture(1, 1), flatGrey(3, 3)},
                                                    {Picture(1, 2), flatGrey(7, 14)}};
    // The pair is copied because `scale` writes to the target and the array is const. For 3 by 3
    // to 1 by 1, even a divisor of 4 finds no full block.
    for (auto [to, from] : tooSmall) {
        const Picture before = to;
        EXPECT_EQ(scale(to, from), PxRefused) << from.width << " x " << from.height;
        EXPECT_EQ(to, before);
    }
}

TEST(ImageQuality, GradesANarrowImageOneAndAlwaysCompletes)
{
    Picture picture = noisyTiles(70, 20);
    const PxImage image{70, 20, picture.rowBytes(), PxPixelByte, picture.pixels.data()};
    std::uint8_t grade = 0;
    EXPECT_EQ(PxImageQuality(&grade, &image, nullptr, nullptr), PxOk);
    EXPECT_EQ(grade, 1);

    Reports reports;
    // Without a place for the grade the call is refused, but it still reports 100 once.
    EXPECT_EQ(PxImageQuality(nullptr, &image, Reports::callback, &reports), PxRefused);
    EXPECT_EQ(reports.percents, std::vector{100});
}

} // namespace
