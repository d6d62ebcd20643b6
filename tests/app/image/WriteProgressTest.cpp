/*
 * Writes pictures three pixels wide and of several heights as PNG and as TIFF, and checks the
 * shares that each writer reports: they grow strictly, end at exactly 1, and are neither too many
 * nor too few.
 */
#include "image/PngCodec.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <vector>

namespace {

using Writer = void (*)(QBuffer&, const gil::bgra8_view_t&, const WriteProgress&);

std::vector<double> sharesTold(Writer write, int height)
{
    gil::bgra8_image_t image(3, height);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::vector<double> shares;
    write(buffer, gil::view(image), [&](double share) { shares.push_back(share); });
    return shares;
}

} // namespace

TEST(WriteProgress, EachWriterTellsAShareThatGrowsToOneAndNoMoreThanAHundredTimes)
{
    // Lambdas without captures turn into plain function pointers, which lets the trace below
    // compare `write` with `png`.
    const Writer png = [](QBuffer& buffer, const gil::bgra8_view_t& view, const WriteProgress& progress) {
        // Told as the bands go out: one row to a band here.
        writePng(buffer, view, PngPacking::Quick, progress, {1, 2});
    };
    const Writer tiff = [](QBuffer& buffer, const gil::bgra8_view_t& view, const WriteProgress& progress) {
        writeTiff(buffer, view, 1, progress);
    };
    for (const Writer write : {png, tiff}) {
        for (const int height : {1, 7, 100, 1001}) {
            SCOPED_TRACE(testing::Message() << (write == png ? "PNG" : "TIFF") << ", " << height << " rows");
            const std::vector<double> shares = sharesTold(write, height);
            ASSERT_FALSE(shares.empty());
            EXPECT_EQ(shares.back(), 1.0);
            EXPECT_LE(shares.size(), 101u);
            // Small pictures tell at least one share a row, as 7 for 7 rows; with 1001 rows the
            // count must be 100 or 101.
            EXPECT_GE(shares.size(), std::size_t(std::min(height, 100)));
            for (std::size_t i = 1; i < shares.size(); ++i)
                EXPECT_LT(shares[i - 1], shares[i]);
        }
    }
}
