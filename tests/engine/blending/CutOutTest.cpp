// Mask generation as the application sees it.

#include "engine/harness/Grids.h"
#include "engine/harness/Session.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace harness;
using Alphas = std::vector<int>;

// Outputs start filled with this value, so a pixel that still equals it after a render counts as
// not written.
constexpr Picture::Pixel prefill{1, 2, 3, 4};

/// An analysed session whose pixel (x, y) has the status `letterAt(x, y)`.
struct Marked : Session {
    // Runs the analysis before it sets the letters, because the statuses the tests rely on have to
    // replace those the analysis leaves. The size is read from the session's picture, since the
    // parameter has been moved from by then.
    Marked(Picture source, const std::function<char(int x, int y)>& letterAt) : Session(std::move(source))
    {
        EXPECT_EQ(analyse(), PxOk);
        forEachIndex(makeRect(0, 0, picture.height - 1, picture.width - 1),
                     [&](int y, int x) { statusAt(x, y) = statusOfLetter(letterAt(x, y)); });
    }

    Picture render(const CutOutOptions& options = {}) { return render(picture, options); }

    // The input may be larger than the analysed picture or have wider channels. The fill repeats
    // the numbers of prefill because that constant has the pixel type of Picture alone. The result
    // must be PxOk here, so the test that expects cancellations calls cutOut itself.
    template <typename Channel>
    PictureOf<Channel> render(const PictureOf<Channel>& input, const CutOutOptions& options = {})
    {
        PictureOf<Channel> output(input.width, input.height, {1, 2, 3, 4});
        EXPECT_EQ(cutOut(output, input, options), PxOk);
        return output;
    }
};

/// Four rows that go from Keep to Delete in five greys.
struct Strip : Marked {
    Strip()
        : Marked(greyPicture(5, 4,
                             [](int x, int) {
                                 return std::array{200, 170, 120, 70, 40}[x];
                             }),
                 [](int x, int) { return "KbbbD"[x]; })
    {}
};

/// 32 x 32, with the classes of three upright bands.
struct Bands : Marked {
    // One letter per band: the two comparisons add up to 0 for columns 0 to 11, 1 for columns 12
    // to 19 and 2 for columns 20 to 31.
    explicit Bands(std::string_view letters = "KbD")
        : Marked(noisyTiles(32, 32, 1, 8), [=](int x, int) { return letters[(x >= 12) + (x >= 20)]; })
    {}
};

// The defaults take a whole row of a Strip. The alphas become ints so that rows of either channel
// width compare with the same kind of list.
template <typename Channel>
Alphas alphasOf(const PictureOf<Channel>& picture, int y, int firstX = 0, int count = 5)
{
    Alphas alphas;
    for (int x = firstX; x < firstX + count; ++x)
        alphas.push_back(picture.at(x, y)[3]);
    return alphas;
}

// Scales the channels so that 255 becomes `maximum`, rounding down: 200 becomes exactly 51400 for
// 65535, but 25700 instead of 25700.4 for 32768. The largest product, 255 * 65535, fits an int.
PictureOf<std::uint16_t> widened(const Picture& picture, int maximum)
{
    PictureOf<std::uint16_t> wide(picture.width, picture.height);
    for (std::size_t i = 0; i < wide.pixels.size(); ++i) {
        for (int channel = 0; channel < 4; ++channel)
            wide.pixels[i][channel] = std::uint16_t(picture.pixels[i][channel] * maximum / 255);
    }
    return wide;
}

Picture enlarged(const Picture& picture, int factor)
{
    Picture large(picture.width * factor, picture.height * factor);
    forEachIndex(makeRect(0, 0, large.height - 1, large.width - 1),
                 [&](int y, int x) { large.at(x, y) = picture.at(x / factor, y / factor); });
    return large;
}

// Starts from a zeroed struct, so a patch is no preview until previewOf marks it. Both method
// parameters sit at 0.5; the test of the edge pass's sweeps varies the first.
PxRegionBlendParams patchOf(const PxSelection& selection, PxBlendMethod method, float ratio = 0)
{
    PxRegionBlendParams patch{};
    patch.selection = selection;
    patch.method = method;
    patch.blendRatio = ratio;
    patch.methodParam1 = patch.methodParam2 = 0.5f;
    return patch;
}

// Works on a copy, so the same patch can also serve unmarked in a plain render.
PxRegionBlendParams previewOf(PxRegionBlendParams patch)
{
    patch.isPreviewRegion = 1;
    return patch;
}

TEST(CutOut, UnmixesAStripByItsColours)
{
    Strip s;
    const Picture cutOut = s.render();
    for (int y = 0; y < 4; ++y) {
        // Keep is grey 200 and Delete grey 40, so alpha is (grey - 40) / 160 of 255, rounded down:
        // 170 gives 0.8125 * 255 = 207.2 and so 207, 120 gives 127 and 70 gives 47.
        EXPECT_EQ(alphasOf(cutOut, y), (Alphas{255, 207, 127, 47, 0}));
        // Pixels that keep some alpha come out in the pure Keep colour, without Delete's share of
        // the mixture; the Delete pixel is cleared in all its channels.
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(cutOut.at(x, y)[1], 200);
        EXPECT_EQ(cutOut.at(4, y), Picture::Pixel{});
    }
    // The fraction is scaled to the format's own maximum: 0.8125 * 65535 gives 53247, while a
    // detour through the 8-bit 207 would give 207 * 257 = 53199.
    EXPECT_EQ(alphasOf(s.render(widened(s.picture, 65535), {.pixelType = PxPixelColour16}), 1),
              (Alphas{65535, 53247, 32767, 12287, 0}));
    EXPECT_EQ(alphasOf(s.render(widened(s.picture, 32768), {.pixelType = PxPixelColour15}), 1),
              (Alphas{32768, 26624, 16384, 6144, 0}));
}

TEST(CutOut, EachMethodHasItsOwnRamp)
{
    Strip s;
    const PxSelection all = selectionOf(s.whole());
    // A ratio of 1 goes by distance, which gives 229 where the colours give 207. The membrane
    // patch below keeps the ramp by colour even though the image-wide ratio is 1.
    const Alphas byColour{255, 207, 127, 47, 0}, feathered{255, 229, 127, 26, 0},
        matted{255, 225, 127, 30, 0};
    EXPECT_EQ(alphasOf(s.render({.blendRatio = 1}), 2), feathered);
    EXPECT_EQ(alphasOf(s.render({.regions = {patchOf(all, PxBlendPalettes)}}), 2), matted);
    EXPECT_EQ(alphasOf(s.render({.regions = {patchOf(all, PxBlendMembrane)}, .blendRatio = 1}), 2), byColour);
    // The palette patch stands second in the list and still decides, so the order of the list is
    // not the order of blending.
    EXPECT_EQ(
        alphasOf(s.render({.regions = {patchOf(all, PxBlendMembrane), patchOf(all, PxBlendPalettes)}}), 2),
        matted)
        << "hair goes first, and nothing is blended twice";

    // The rectangle reaches past the 5 x 4 image at the top, right and bottom, and its mask takes
    // rows 0 and 1. Row 1 therefore follows the patch's ratio, and row 2 the image-wide ramp by
    // colour.
    const Mask top({0, -5, 50, 50}, [](int, int y) { return y < 2; });
    const Picture partly = s.render({.regions = {patchOf(top.selection(), PxBlendByRatio, 1)}});
    EXPECT_EQ(alphasOf(partly, 1), feathered);
    EXPECT_EQ(alphasOf(partly, 2), byColour);
}

TEST(CutOut, AtAnEnlargementTheFormatsAgreeAndTheRampFalls)
{
    Strip s;
    // Four times the size of the session's picture. The greys fall by 12 a column between the
    // values of the two classes: columns 0 to 2 are cut to 200, column 10 has 110, and columns 16
    // to 19 are cut to 40.
    const Picture input = greyPicture(20, 16, [](int x, int) { return std::clamp(230 - 12 * x, 40, 200); });
    for (const PxBlendMethod method : {PxBlendByRatio, PxBlendMembrane}) {
        CutOutOptions options{.regions = {patchOf(selectionOf(s.whole()), method)}};
        const Alphas narrow = alphasOf(s.render(input, options), 7, 0, 20);
        EXPECT_TRUE(std::ranges::is_sorted(narrow, std::greater()));
        EXPECT_EQ(narrow[10], 111) << "grey 110 lies at 7/16 from Delete to Keep";

        for (const auto& [type, maximum] :
             {std::pair(PxPixelColour16, 65535), std::pair(PxPixelColour15, 32768)}) {
            options.pixelType = type;
            const Alphas wide = alphasOf(s.render(widened(input, maximum), options), 7, 0, 20);
            // Each format rounds at its own precision, so the alphas may differ by one step once
            // they are scaled back to 255.
            for (int x = 0; x < 20; ++x)
                EXPECT_NEAR(wide[x] * 255.0 / maximum, narrow[x], 1);
        }
    }
}

TEST(CutOut, AForcedEdgeImposesItsRamp)
{
    Marked s(flatGrey(20, 20), [](int x, int) { return x >= 10 ? 'K' : 'D'; });
    // Two points as x, y pairs: an upright edge at x = 10, where the Keep half begins.
    const float points[] = {10, 2, 10, 17};
    const CutOutOptions options{.paths = {{points, 2, 3}}};
    // In a flat picture the colours cannot tell the classes apart, so this ramp is the edge's own.
    // It is symmetric about column 10: 18 + 237 and 66 + 189 both make 255.
    EXPECT_EQ(alphasOf(s.render(options), 9, 8), (Alphas{18, 66, 127, 189, 237}));
    // At twice the size pixel 10 covers columns 20 and 21. The edge through its centre lies
    // between them, so their alphas add up to 255 as well.
    EXPECT_EQ(alphasOf(s.render(flatGrey(40, 40), options), 19, 20, 2), (Alphas{112, 143}));
}

TEST(CutOut, EveryOpaquePixelIsWrittenAroundAMaskedPatchAndNoOther)
{
    Bands s;
    const Mask shape = ellipse({4, 4, 24, 24});
    for (const int scale : {2, 4}) {
        Picture input = enlarged(s.picture, scale);
        // One pixel in each of the three bands, all inside the ellipse, is made less than opaque.
        for (const int x : {8, 16, 24})
            input.at(x * scale, 16 * scale)[3] = 200;
        for (const PxBlendMethod method : {PxBlendPalettes, PxBlendMembrane}) {
            const Picture cutOut = s.render(input, {.regions = {patchOf(shape.selection(), method)}});
            // The comparison works both ways: a pixel that is not opaque must still have the
            // prefill, and an opaque one must have lost it, on either side of the patch's border.
            for (std::size_t i = 0; i < cutOut.pixels.size(); ++i)
                ASSERT_EQ(cutOut.pixels[i] == prefill, input.pixels[i][3] != 255) << i;
        }
    }
}

TEST(CutOut, PixelsMarkedDoneAreSkippedUnlessTheirPatchIsPreviewed)
{
    Bands s;
    const Mask shape = ellipse({4, 4, 24, 24});
    const auto before = s.statuses();
    const PxRegionBlendParams hair = patchOf(shape.selection(), PxBlendPalettes);

    // Set after the snapshot, so the comparison with `before` also demands that the render takes
    // the mark off again.
    s.statusAt(16, 16) |= PxStDoneMark;
    const Picture whole = s.render({.regions = {hair}});
    EXPECT_EQ(std::ranges::count(whole.pixels, prefill), 1);
    EXPECT_EQ(s.statuses(), before);

    // The first render removed the mark, so the preview needs it set anew.
    s.statusAt(16, 16) |= PxStDoneMark;
    const PxRegionBlendParams other = patchOf(selectionOf(s.whole()), PxBlendMembrane);
    const Picture preview = s.render({.bounds = &shape.rect, .regions = {other, previewOf(hair)}});
    // With a preview in the list only the pixels of its mask are written, the marked one among
    // them. The membrane patch over the whole image contributes nothing.
    EXPECT_EQ(std::ssize(preview.pixels) - std::ranges::count(preview.pixels, prefill),
              std::ranges::count(shape.bytes, 1));
    EXPECT_EQ(s.statuses(), before);
}

TEST(CutOut, AMissingClassIsFilledInForGoodOnlyForTheWholeImage)
{
    Bands s("K..");
    const auto before = s.statuses();
    // The first rectangle spans columns 8 to 27, with Keep and unassigned pixels; the second holds
    // unassigned ones only. In both the missing Delete serves this render alone: the pixel comes
    // out clear, but neither its status nor the history changes.
    for (const PxRect& part : {PxRect{8, 8, 20, 8}, PxRect{24, 8, 4, 4}}) {
        EXPECT_EQ(s.render({.bounds = &part}).at(26, 10), Picture::Pixel{});
        EXPECT_EQ(s.statuses(), before);
        EXPECT_EQ(s.history(), std::pair(0, 0));
    }

    // Without bounds the fill is kept: the status becomes Background, and one undo group is added
    // that takes it back.
    EXPECT_EQ(s.render().at(26, 10), Picture::Pixel{});
    EXPECT_EQ(s.statusAt(26, 10), PxStBackground);
    EXPECT_EQ(s.history(), std::pair(1, 0));
    ASSERT_EQ(s.undo(), PxOk);
    EXPECT_EQ(s.statuses(), before);
}

TEST(CutOut, WithOneClassNothingIsBlended)
{
    // With no Delete there is nothing to remove, so the input comes back unchanged.
    Bands nothingToDelete("Kbb");
    EXPECT_EQ(nothingToDelete.render(), nothingToDelete.picture);
    // With no Keep everything goes, but only alpha is set to 0; the colour channels still hold the
    // prefill's 1, 2, 3.
    EXPECT_EQ(Bands("bbD").render(), Picture(32, 32, {1, 2, 3, 0}));

    // The fill turns the one free pixel into Blend, so Delete is still missing afterwards.
    Marked s(twoHalves(32, 32), [](int x, int y) { return x == 16 && y == 16 ? '.' : 'K'; });
    const auto before = s.statuses();
    const PxRect part{8, 8, 16, 16};
    // Set after `before` was taken, so the last check demands that the mark is cleared even when
    // nothing is blended.
    s.statusAt(9, 9) |= PxStDoneMark;
    EXPECT_EQ(s.render({.bounds = &part}).at(16, 16), s.picture.at(16, 16));
    EXPECT_EQ(s.statuses(), before);
}

TEST(CutOut, AHairPatchWithoutBothClassesIsBlendedLikeAPlainPatch)
{
    // An upright edge at x = 16, a column that both rectangles below contain.
    const float points[] = {16, 2, 16, 30};
    // With unassigned pixels in the rectangle, its preview fills in the missing class and has both.
    for (const std::string_view letters : {"KbD", "K.D"}) {
        Bands s(letters);
        const auto before = s.statuses();
        // Columns 0 to 17 have Keep but no Delete, and columns 14 to 31 have Delete but no Keep.
        for (const PxRect& area : {PxRect{0, 0, 18, 32}, PxRect{14, 0, 18, 32}}) {
            const PxRegionBlendParams hair = patchOf(selectionOf(area), PxBlendPalettes);
            const PxRegionBlendParams plain = patchOf(selectionOf(area), PxBlendByRatio);
            for (const std::vector<PxVectorPath>& paths : {std::vector<PxVectorPath>{}, {{points, 2, 3}}}) {
                EXPECT_EQ(s.render({.paths = paths, .regions = {hair}}),
                          s.render({.paths = paths, .regions = {plain}}))
                    << letters << " " << area.x;
                EXPECT_EQ(s.statuses(), before);

                const Picture preview =
                    s.render({.bounds = &area, .paths = paths, .regions = {previewOf(hair)}});
                if (letters == "KbD") {
                    EXPECT_EQ(preview,
                              s.render({.bounds = &area, .paths = paths, .regions = {previewOf(plain)}}))
                        << area.x;
                }
                // What a preview fills in for K.D must be gone again afterwards, from the statuses
                // and the history alike.
                EXPECT_EQ(s.statuses(), before);
                EXPECT_EQ(s.history(), std::pair(0, 0));
            }
        }
    }
}

TEST(CutOut, PatchesOutsideTheImageAreHarmless)
{
    Bands s;
    const Picture plain = s.render();
    // Columns 40 to 44 and rows -9 to -5 share no pixel with the 32 x 32 image. As a plain patch
    // it changes nothing; as a preview it leaves the whole output unwritten, because a preview
    // writes only its own area.
    const PxRegionBlendParams outside = patchOf(selectionOf({40, -9, 5, 5}), PxBlendPalettes);
    EXPECT_EQ(s.render({.regions = {outside}}), plain);
    EXPECT_EQ(s.render({.regions = {previewOf(outside)}}), Picture(32, 32, prefill));
    // This patch reaches past the image on all four sides. Cut to the image, its preview covers
    // the same pixels as the plain cut-out.
    EXPECT_EQ(
        s.render({.regions = {previewOf(patchOf(selectionOf({-9, -9, 99, 99}), PxBlendByRatio, 0.2f))}}),
        plain);
}

TEST(CutOut, CancellingAtAnyReportChangesNothing)
{
    // In real time, reports less than a tenth of a second apart would be dropped. This clock lets
    // them through, so the places to cancel do not depend on the machine's speed.
    const SteppingClock clock;
    const PxRect part{2, 2, 28, 28};
    // Without bounds the fill is meant to last and has to be rolled back on a cancellation; with
    // bounds it is temporary. Both ways are cancelled here.
    for (const PxRect* bounds : {static_cast<const PxRect*>(nullptr), &part}) {
        Bands s("K..");
        // With a full history the count of groups no longer shows that a fill was added.
        for (int group = 0; group < 200; ++group)
            PxClearRedo(s.root);
        const auto before = s.statuses();
        CutOutOptions options{.bounds = bounds,
                              .regions = {patchOf(selectionOf({0, 0, 32, 10}), PxBlendPalettes),
                                          patchOf(selectionOf({0, 10, 32, 10}), PxBlendMembrane)}};
        int cancelAt = 0;
        // Cancels one report later in each round, until the index lies past the last report that
        // can cancel and the cut-out succeeds.
        for (;; ++cancelAt) {
            Reports reports{.cancelAt = cancelAt};
            options.reports = &reports;
            Picture output(32, 32, prefill);
            const PxStatus result = s.cutOut(output, s.picture, options);
            if (result == PxOk)
                break;
            ASSERT_EQ(result, PxCancelled);
            // Holds for the latest cancellation too, so pixels may reach the caller's output only
            // once no cancellation can follow.
            ASSERT_EQ(output, Picture(32, 32, prefill));
            ASSERT_EQ(s.statuses(), before) << cancelAt;
            // A fill that was rolled back must not be offered for redo.
            ASSERT_EQ(s.history().second, 0);
        }
        EXPECT_GT(cancelAt, 30) << "every pass reports";
    }
}

TEST(CutOut, TheNumberOfThreadsChangesNeitherPixelsNorReports)
{
    const SteppingClock clock;
    Bands s;
    const Picture input = noisyTiles(128, 128, 1, 32);
    // Returns pixels and percents together, so that one comparison covers both. The percents agree
    // only if the reports do not depend on how the threads interleave.
    const auto renderWith = [&](int count, int spare = -1) {
        const threads::ScopedCPUCount cpus(count);
        const threads::ScopedThreadShortage shortage(spare);
        Reports reports;
        const Picture cutOut =
            s.render(input, {.regions = {patchOf(selectionOf({0, 0, 32, 10}), PxBlendPalettes),
                                         patchOf(selectionOf({0, 10, 32, 10}), PxBlendMembrane)},
                             .reports = &reports});
        return std::pair(cutOut, reports.percents);
    };
    const auto alone = renderWith(1);
    EXPECT_EQ(renderWith(4), alone);
    // The system refuses all threads, or all but one.
    EXPECT_EQ(renderWith(4, 0), alone);
    EXPECT_EQ(renderWith(4, 1), alone);
}

/// Every percent of a cut-out by one patch of `method` over a picture with Keep down the left side and Delete
/// down the right, nothing marked between; each also written to `echo`, if given.
std::vector<int> percentsOfAPatchOverAll(PxBlendMethod method, std::ostream* echo = nullptr)
{
    const auto letterAt = [](int x, int) { return x < 2 ? 'K' : x >= 62 ? 'D' : '.'; };
    const SteppingClock clock;
    Marked s(noisyTiles(64, 256, 1, 16), letterAt);
    Reports reports{.echo = echo};
    s.render({.regions = {patchOf(selectionOf({0, 0, 64, 256}), method)}, .reports = &reports});
    return reports.percents;
}

TEST(CutOut, TheBlendingTakesTheBarUpToTheDelivery)
{
    // The copy into the caller's output is reported at 95 %, and the blending holds all the bar before it.
    constexpr int delivery = 95;
    for (const PxBlendMethod method : {PxBlendByRatio, PxBlendMembrane, PxBlendPalettes}) {
        const std::vector<int> percents = percentsOfAPatchOverAll(method);
        EXPECT_TRUE(std::ranges::is_sorted(percents)) << method << ": " << ::testing::PrintToString(percents);
        ASSERT_EQ(percents.back(), 100) << method;
        // The last pass reports by its rows, and no share is kept for a pass that does not run, nor for
        // forced edges that there are none of.
        const auto beforeDelivery = std::ranges::lower_bound(percents, delivery) - 1;
        // The search relies on the sorted order expected above. It finds the first report at 95 or
        // more, and the one before it is the last from the blending: 93 in 80, 93, 95, 100.
        ASSERT_GE(beforeDelivery - percents.begin(), 0) << method;
        EXPECT_GE(*beforeDelivery, 90) << method << ": " << ::testing::PrintToString(percents);
    }
}

TEST(CutOut, BehindAHairPatchOverEverythingTheImageWidePassKeepsOnlyItsPyramidsShare)
{
    // The image-wide pass then finds nothing left to blend, and the hair pass, nearly all of whose pixels
    // are fitted, holds the bar up to a little short of the delivery at 95 %. The reports go into the
    // engine's trace, which says where the image-wide pass begins.
    testing::internal::CaptureStdout();
    // The percents are echoed to the same captured stream as the trace, which keeps the two in
    // order.
    percentsOfAPatchOverAll(PxBlendPalettes, &std::cout);
    const std::string trace = testing::internal::GetCapturedStdout();
    std::istringstream lines(trace);
    // Ends up as the last percent echoed before the image-wide pass; if there was none, -1 fails
    // the check below.
    int beforeImageWidePass = -1;
    for (std::string line; std::getline(lines, line) && !line.starts_with("band, format");) {
        if (line.starts_with('@'))
            beforeImageWidePass = std::stoi(line.substr(1));
    }
    EXPECT_GE(beforeImageWidePass, 88) << trace;
}

TEST(CutOut, MarksThatNeedNoFillLeaveTheBandsPartOfTheBarToTheStagesAfterIt)
{
    // The copy of the caller's output takes the bar to 5 %, and the band may take a tenth of the 90 % of the
    // blending after it for a fill of the unassigned pixels, which marks of both classes do not need.
    constexpr int draft = 5, bandsPart = 9;
    for (const PxBlendMethod method : {PxBlendByRatio, PxBlendMembrane, PxBlendPalettes}) {
        const std::vector<int> percents = percentsOfAPatchOverAll(method);
        const auto pastTheDraft = std::ranges::upper_bound(percents, draft);
        ASSERT_NE(pastTheDraft, percents.end()) << method;
        // A tenth of 90 is 9, so a bar that kept the share for an unneeded fill would jump from 5
        // to 14 or more at once.
        EXPECT_LT(*pastTheDraft, draft + bandsPart) << method << ": " << ::testing::PrintToString(percents);
    }
}

TEST(CutOut, TheSweepsOfAnEdgePassTakeTheBarByTheirRounds)
{
    // The stages before the edge pass report the same steps however many rounds it sweeps, and take less
    // of the bar the more it sweeps.
    const auto letterAt = [](int x, int) { return x < 2 ? 'K' : x >= 62 ? 'D' : '.'; };
    const auto percentsWith = [&](float amount) {
        const SteppingClock clock;
        Marked s(noisyTiles(64, 256, 1, 16), letterAt);
        PxRegionBlendParams patch = patchOf(selectionOf({0, 0, 64, 256}), PxBlendMembrane);
        patch.methodParam1 = amount;
        Reports reports;
        s.render({.regions = {patch}, .reports = &reports});
        EXPECT_TRUE(std::ranges::is_sorted(reports.percents)) << amount;
        return reports.percents;
    };
    const std::vector<int> oneRound = percentsWith(0), hundredRounds = percentsWith(1);
    const auto pastTheBand = std::ranges::find_if(oneRound, [](int percent) { return percent > 20; });
    ASSERT_NE(pastTheBand, oneRound.end());
    // Both runs report the same steps up to here, so one index names the same step in each, and
    // only its percent may differ.
    const auto index = std::size_t(pastTheBand - oneRound.begin());
    ASSERT_LT(index, hundredRounds.size());
    EXPECT_LT(hundredRounds[index], oneRound[index]) << ::testing::PrintToString(oneRound) << "\n"
                                                     << ::testing::PrintToString(hundredRounds);
}

} // namespace
