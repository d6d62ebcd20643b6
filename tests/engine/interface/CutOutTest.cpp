/*
 * Renders cut-outs from a painted status map and checks which pixels are written, with what alpha,
 * and what is left after a refusal or a cancel. Where the place of writing matters, the output is
 * first filled with a marker pixel, and the rectangle of pixels that lost it is compared. A
 * session has to be analysed before it can render, and bounds are given in pixels of its status
 * map, which the output may exceed by a scale.
 */
#include "engine/harness/Session.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

using namespace harness;

namespace {

constexpr Picture::Pixel untouched{1, 2, 3, 4};

/// Keep on the left, Delete on the right, and a Blend band between them.
class Marked : public Session {
public:
    // Each stroke paints over the one before, so their order matters. With 24 columns, Keep ends
    // up in 0 to 9, Blend in 10 to 13 and Delete in 14 to 23.
    explicit Marked(int width = 24, int height = 20) : Session(twoHalves(width, height))
    {
        EXPECT_EQ(analyse(), PxOk);
        paint(whole(), PxStBackground);
        paint({0, 0, width / 2, height}, PxStForeground);
        paint({width / 2 - 2, 0, 4, height}, PxStComplex);
    }
};

/// The bounding rectangle of the pixels that are no longer `untouched`.
PxRect written(const Picture& output)
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < output.height; ++y) {
        for (int x = 0; x < output.width; ++x) {
            if (output.at(x, y) == untouched)
                continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    // `right` is still -1 if no pixel changed, which gives the empty rectangle. A lone pixel at
    // (3, 5) gives {3, 5, 1, 1}.
    return right < 0 ? PxRect{} : PxRect{left, top, right - left + 1, bottom - top + 1};
}

PxRegionBlendParams patchOver(const PxSelection& selection, PxBlendMethod method, float setting = 0.5f)
{
    PxRegionBlendParams patch{};
    patch.selection = selection;
    patch.method = method;
    // One number fills all three settings, so a test need not care which of them a method reads.
    patch.blendRatio = patch.methodParam1 = patch.methodParam2 = setting;
    return patch;
}

TEST(CutOut, FindsTheScaleEvenForShortImages)
{
    // The height need not be an exact multiple: over 20 rows of statuses, 39 rows mean scale 2 and
    // 155 mean scale 8, though whole division would give 1 and 7.
    const struct {
        int statusHeight, outputHeight, scale;
    } cases[] = {{20, 20, 1}, {20, 39, 2}, {20, 80, 4}, {20, 155, 8},
                 {1, 1, 1},   {1, 2, 2},   {2, 8, 4},   {1, 8, 8}};
    for (const auto& c : cases) {
        Marked s(24, c.statusHeight);
        const Picture input = twoHalves(24 * c.scale, c.outputHeight);
        Picture output(input.width, input.height, untouched);
        // Starts above the picture and reaches far below it, so the rows are clipped to the full
        // height. Columns 9 to 14 are scaled: at scale 2, 12 columns are written from column 18
        // on.
        const PxRect bounds{9, -3, 6, INT_MAX};
        EXPECT_EQ(s.cutOut(output, input, {.bounds = &bounds}), PxOk);
        EXPECT_EQ(written(output), (PxRect{9 * c.scale, 0, 6 * c.scale, c.outputHeight})) << c.outputHeight;
    }
}

TEST(CutOut, TracesItsGeometry)
{
    Marked s;
    Picture output(72, 58);
    const PxRect bounds{1, 2, 20, 4};
    testing::internal::CaptureStdout();
    s.cutOut(output, output, {.bounds = &bounds, .pixelType = PxPixelByte});
    // Rows come before columns and ends are inclusive: the bounds cover rows 2 to 5 and columns 1
    // to 20. Times 8, the rows become 16 to 47 and the columns 8 to 167, cut to the last column,
    // 71.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "oubound, iubound:  57 19 \n"
              "p0scalef:  3 \n"
              "Scale:  (8, 8) \n"
              "Small, big bounds:  {(2, 1) , (5, 20) }  {(16, 8) , (47, 71) }  \n");
}

TEST(CutOut, RefusesWhatItCannotRender)
{
    Marked s;
    Picture output(24, 20, untouched);
    // The first starts just past the last column, 23; the second ends before the picture begins;
    // the third has no width.
    for (const PxRect& bounds : {PxRect{24, 0, 5, 5}, PxRect{-9, -9, 5, 5}, PxRect{3, 3, 0, 5}})
        EXPECT_EQ(s.cutOut(output, s.picture, {.bounds = &bounds}), PxRefused) << bounds;
    for (const int pixelType : {int(PxPixelByte), int(PxPixelColour16), 7})
        EXPECT_EQ(s.cutOut(output, s.picture, {.pixelType = pixelType}), PxRefused) << pixelType;
    EXPECT_EQ(s.cutOut(output, twoHalves(24, 21)), PxRefused);
    // The null pointer is refused here because two points are announced; with a count of 0 the
    // next test expects it to be accepted.
    EXPECT_EQ(s.cutOut(output, s.picture, {.paths = {{nullptr, 2, 3}}}), PxRefused);
    EXPECT_EQ(Session(s.picture).cutOut(output, s.picture), PxNotAnalysed);
    EXPECT_EQ(written(output), PxRect{});
}

TEST(CutOut, TakesForcedEdgesAsXThenYAndDropsUselessOnes)
{
    Session s(flatGrey(20, 20));
    ASSERT_EQ(s.analyse(), PxOk);
    s.paint(s.whole(), PxStBackground);
    s.paint({10, 0, 10, 20}, PxStForeground);
    // `upright` follows the border at x = 10, with its first point doubled. `dot` has no length,
    // and `broken` has a NaN in its third point or, when cut to two points, in its width. Both
    // touch row 9, where the alphas are read, so using them could show.
    const float upright[] = {10, 2, 10, 2, 10, 17}, dot[] = {9, 9, 9, 9}, broken[] = {3, 9, 16, 9, NAN, 9};

    Picture output = s.picture;
    ASSERT_EQ(
        s.cutOut(
            output, s.picture,
            {.paths = {{dot, 2, 3}, {upright, 3, 3}, {broken, 3, 3}, {broken, 2, NAN}, {nullptr, 0, 3}}}),
        PxOk);
    std::vector<int> alphas;
    for (int x = 8; x <= 12; ++x)
        alphas.push_back(output.at(x, 9)[3]);
    // Alpha climbs from Delete on the left to Keep on the right, with the middle value in column
    // 10, where the line runs.
    EXPECT_EQ(alphas, (std::vector{18, 66, 127, 189, 237}));
}

TEST(CutOut, ClampsWildSettingsAndClipsWildShapes)
{
    Marked s;
    const auto render = [&](const CutOutOptions& options) {
        Picture output = s.picture;
        EXPECT_EQ(s.cutOut(output, s.picture, options), PxOk);
        return output;
    };
    EXPECT_EQ(render({.blendRatio = NAN}), render({.blendRatio = 0}));
    EXPECT_EQ(render({.blendRatio = 3}), render({.blendRatio = 1}));

    // The right end, -1,000,000,000 + INT_MAX, is 1,147,483,647, so the shape spans the picture
    // without overflowing and, once clipped, must act like `whole`.
    const PxSelection huge = selectionOf({-1'000'000'000, -5, INT_MAX, 500}), whole = selectionOf(s.whole());
    for (const PxBlendMethod method : {PxBlendByRatio, PxBlendPalettes, PxBlendMembrane}) {
        EXPECT_EQ(render({.regions = {patchOver(huge, method, 1e30f)}}),
                  render({.regions = {patchOver(whole, method, 1)}}));
    }
    // The difference of these coordinates overflows a float to infinity. The picture is not
    // compared; the render just has to return PxOk.
    const float faraway[] = {-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};
    render({.paths = {{faraway, 2, FLT_MAX}, {faraway, 2, -1}, {faraway, 2, 0}}, .bandWidth = NAN});
}

TEST(CutOut, StaysInsideImagesThatDoNotMatchTheStatusMap)
{
    for (const auto& [width, height] : {std::pair{100, 20}, {13, 20}, {72, 60}, {50, 42}, {400, 400}}) {
        Marked s;
        const Picture input = twoHalves(width, height);
        for (const PxBlendMethod method : {PxBlendByRatio, PxBlendPalettes, PxBlendMembrane}) {
            Picture output = input;
            const PxStatus result =
                s.cutOut(output, input, {.regions = {patchOver(selectionOf(s.whole()), method)}});
            // Either answer passes, since the sizes range from 13 columns, fewer than the map's
            // 24, to an exact triple at 72 x 60.
            EXPECT_TRUE(result == PxOk || result == PxRefused) << width << " x " << height << ": " << result;
        }
    }
}

TEST(CutOut, AnOutputOfManyBandsOfRowsIsDeliveredWhole)
{
    // The caller's output is copied into the cut-out's own and back in bands of rows side by side.
    const int width = 400, height = 330;
    std::vector<Picture> outputs;
    for (const int cpus : {1, 8}) {
        const tarvik::utility::threads::ScopedCPUCount threads(cpus);
        Marked s(width, height);
        // The reference holds until the next emplace_back, which may move the pictures.
        Picture& output = outputs.emplace_back(width, height, untouched);
        ASSERT_EQ(s.cutOut(output, s.picture), PxOk);
        EXPECT_EQ(written(output), s.whole()) << cpus;
    }
    EXPECT_TRUE(outputs[0].pixels == outputs[1].pixels);
}

TEST(CutOut, TheBarOnlyMovesOnAndEndsFull)
{
    const SteppingClock clock;
    const float line[] = {12, 4, 12, 36};
    const Picture input = twoHalves(48, 40);
    for (const PxBlendMethod method : {PxBlendByRatio, PxBlendPalettes, PxBlendMembrane}) {
        SCOPED_TRACE(method);
        Marked s;
        Picture output(48, 40, untouched);
        Reports reports;
        ASSERT_EQ(s.cutOut(output, input,
                           {.paths = {{line, 2, 2}},
                            .regions = {patchOver(selectionOf({4, 2, 16, 14}), method)},
                            .reports = &reports}),
                  PxOk);
        // Equal neighbours are allowed, a step back is not.
        EXPECT_TRUE(std::ranges::is_sorted(reports.percents));
        EXPECT_GT(reports.percents.size(), 10u);
        EXPECT_EQ(reports.percents.back(), 100);
    }
}

TEST(CutOut, ACancelAtAnyReportLeavesOutputStatusesAndHistory)
{
    const SteppingClock clock;
    const tarvik::utility::threads::ScopedCPUCount fewThreadsToStart(2);
    const Mask hair = ellipse({8, 0, 8, 4});
    const float line[] = {12, 14, 12, 19};
    const PxRect part{2, 1, 20, 18};
    const Picture input = twoHalves(48, 40);

    for (const PxRect* bounds : {static_cast<const PxRect*>(nullptr), &part}) {
        // Without Delete, the cut-out starts with a fill that a cancel must take back.
        Session s(twoHalves(24, 20));
        ASSERT_EQ(s.analyse(), PxOk);
        s.paint({0, 0, 12, 20}, PxStForeground);
        const auto before = s.statuses();
        Picture output(48, 40, untouched);
        Reports reports;
        const CutOutOptions options{.bounds = bounds,
                                    .paths = {{line, 2, 2}},
                                    .regions = {patchOver(hair.selection(), PxBlendPalettes),
                                                patchOver(selectionOf({4, 9, 16, 5}), PxBlendMembrane)},
                                    .reports = &reports};

        // Assigning a new Reports also empties `percents`, so counting starts at 0 again, while
        // options.reports still points at the same object.
        for (reports.cancelAt = 0;; reports = {.cancelAt = reports.cancelAt + 1}) {
            SCOPED_TRACE(reports.cancelAt);
            if (const PxStatus result = s.cutOut(output, input, options); result != PxCancelled) {
                ASSERT_EQ(result, PxOk);
                break;
            }
            ASSERT_EQ(written(output), PxRect{});
            ASSERT_EQ(s.statuses(), before);
            // The one action left to undo is the stroke above, so the fill has not stayed behind
            // as a second.
            ASSERT_EQ(s.history(), std::pair(1, 0));
        }
        EXPECT_GT(reports.cancelAt, 5);
        EXPECT_EQ(s.statuses() == before, bounds != nullptr) << "only a whole cut-out keeps its fill";
        s.undo();
        // After a whole cut-out the undo takes back its fill, and the stroke's 240 pixels remain.
        // With bounds there is no fill to undo, so the stroke itself goes.
        EXPECT_EQ(s.count(PxStForeground), bounds ? 0 : 12 * 20);
    }
}

} // namespace
