/*
 * Analyses small pictures through the engine's public interface and compares the edge lines,
 * statuses and return codes that come out. Several tests set a session beside a second one, or
 * beside its own earlier result, and demand equal edges after new settings, a cancel or a release.
 * Strokes serve as a probe: one that follows edges is refused with PxNotAnalysed while there is no
 * analysis to use.
 */
#include "engine/harness/Session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cfloat>
#include <climits>
#include <string>

using namespace harness;

namespace {

using Lines = std::vector<std::vector<float>>;

// Copies the points, so that the result can still be compared after the session is analysed again
// or released. A line of two points gives four floats.
Lines edgesOf(const PxSession* session)
{
    Lines lines;
    for (int i = 0; i < session->numEdgeLines; ++i) {
        const PxEdgeLine& line = session->edgeLines[i];
        lines.emplace_back(line.points, line.points + 2 * line.numPoints);
    }
    return lines;
}

TEST(Analysis, PublishesEdgesAsXThenY)
{
    Session halves(twoHalves()), flat(flatGrey());
    ASSERT_EQ(halves.analyse(), PxOk);
    EXPECT_EQ(halves.root->analysed, 1);
    // The grey jumps between columns 31 and 32, so the one edge runs at x = 32. It ends at y = 64,
    // not 63, because points lie on the borders of pixels.
    EXPECT_EQ(edgesOf(halves.root), (Lines{{32, 0, 32, 64}}));

    ASSERT_EQ(flat.analyse(), PxOk);
    EXPECT_EQ(flat.root->numEdgeLines, 0);
    EXPECT_EQ(flat.root->edgeLines, nullptr);
}

TEST(Analysis, TheSmallestPicturesGoAllTheWay)
{
    for (const auto& [width, height] : {std::pair{1, 1}, {1, 300}, {300, 1}, {2, 2}, {3, 3}, {71, 2}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Session s(noisyTiles(width, height));
        ASSERT_EQ(s.analyse(), PxOk);
        EXPECT_EQ(s.paint({0, 0, 1, 1}, PxStForeground, PxSelectLocal), PxOk);
        EXPECT_EQ(s.paint({width - 1, height - 1, 1, 1}, PxStBackground), PxOk);
        EXPECT_EQ(PxAutoComplex(s.root, s.status, 0.75f, nullptr, nullptr), PxOk);
        Picture output = s.picture;
        EXPECT_EQ(s.cutOut(output, s.picture), PxOk);
    }
}

TEST(Analysis, AfterAnyChangeEqualsAFreshOne)
{
    const Picture picture = noisyTiles(80, 64);
    Session reused(picture);
    ASSERT_EQ(reused.analyse(), PxOk);
    const Lines usual = edgesOf(reused.root);

    for (int i = 0; i < reused.root->numVariables; ++i) {
        const char* name = reused.root->variables[i].name;
        // The new value lies about a quarter or more from the present one, so the setting really
        // moves: 0.5 becomes 0.2, and 0.3 becomes 0.7.
        const float fraction = reused.root->variables[i].value < 0.45f ? 0.7f : 0.2f;
        Session fresh(picture);
        for (Session* s : {&reused, &fresh}) {
            PxSetVariable(s->root, name, fraction);
            ASSERT_EQ(s->analyse(), PxOk) << name;
        }
        EXPECT_EQ(edgesOf(reused.root), edgesOf(fresh.root)) << name;

        PxResetAnalysisParameters(reused.root);
        ASSERT_EQ(reused.analyse(), PxOk);
        EXPECT_EQ(edgesOf(reused.root), usual) << "back from " << name;
    }
}

TEST(Analysis, RedoesWorkOnlyForSettingsThatNeedIt)
{
    const SteppingClock clock;
    const PxAnalysisParameters initial{0.5f, 1, 1, 0};
    Session s(noisyTiles(48, 48), &initial);
    ASSERT_EQ(s.analyse(), PxOk);
    // Each call runs an analysis and so brings the session up to date; a second call in a row must
    // find nothing to do. The stepping clock lets every report through, or a quick stage could
    // pass unseen.
    const auto doesWork = [&] {
        Reports reports;
        EXPECT_EQ(PxAnalyseImage(s.root, Reports::callback, &reports), PxOk);
        // The edge lines, which are traced every time, report from 90 on.
        return std::ranges::any_of(reports.percents, [](int percent) { return percent > 0 && percent < 90; });
    };

    PxSetVariable(s.root, "v-smth", 1);
    EXPECT_FALSE(doesWork());
    // Widths 1 and 2 give the same grid and the same texture filter here.
    PxSetAnalysisParameters(s.root, {0.5f, 2, 1, 0});
    EXPECT_TRUE(doesWork());
    EXPECT_FALSE(doesWork());
}

TEST(Analysis, SurvivesSettingsFromADamagedProject)
{
    for (const PxAnalysisParameters& wild :
         {PxAnalysisParameters{FLT_MAX, 0, 255, 0}, {-FLT_MAX, UINT_MAX, 0, 255}}) {
        // The constructor throws if the engine refuses the parameters, so they have to be accepted
        // here before the analysis can cope with them.
        Session s(noisyTiles(20, 12), &wild);
        EXPECT_EQ(s.analyse(), PxOk);
    }
    for (const float fraction : {-FLT_MAX, FLT_MAX}) {
        Session s(noisyTiles(20, 12));
        for (int i = 0; i < s.root->numVariables; ++i)
            PxSetVariable(s.root, s.root->variables[i].name, fraction);
        EXPECT_EQ(s.analyse(), PxOk);
    }
}

TEST(Analysis, ACancelAtAnyReportRestoresTheSettingsAndSpoilsNothing)
{
    const SteppingClock clock;
    const PxAnalysisParameters initial{0.6f, 13, 1, 0};
    Session s(noisyTiles(64, 48), &initial);
    ASSERT_EQ(s.analyse(), PxOk);
    const Lines expected = edgesOf(s.root);

    // The later reports are tried ever more sparsely, to keep the test short.
    int cancelAt = 0;
    // cancelAt runs from 0 to 6 in ones, then 8, 10, 12, 15. Once a run has too few reports to
    // reach it, nobody asks to stop and the completed analysis ends the loop.
    for (;; cancelAt += 1 + cancelAt / 6) {
        // All four settings differ from `initial`, so there is work to interrupt and a change to
        // take back.
        PxSetAnalysisParameters(s.root, {0.8f, 3, 0, 1});
        Reports reports{.cancelAt = cancelAt};
        const PxStatus result = PxAnalyseImage(s.root, Reports::callback, &reports);
        if (result == PxOk)
            break;
        ASSERT_EQ(result, PxCancelled) << cancelAt;
        EXPECT_EQ(s.root->analysed, 0);
        EXPECT_EQ(s.root->numEdgeLines, 0);
        EXPECT_EQ(s.root->edgeWidth, 13u);
        EXPECT_STREQ(s.root->variables[1].text, "13*");
        EXPECT_EQ(s.paint({1, 1, 1, 1}, PxStForeground, PxSelectLocal), PxNotAnalysed);

        // No settings are passed again: the edges match because the cancel brought the initial
        // ones back.
        ASSERT_EQ(s.analyse(), PxOk);
        EXPECT_EQ(edgesOf(s.root), expected) << cancelAt;
    }
    EXPECT_GT(cancelAt, 3);
}

// What an analysis built can be given back while a document waits to be replaced, and found again if it
// stays: the statuses and their history are untouched, and the edges and strokes come out as before.
TEST(Analysis, GivenBackLeavesTheMasksAndIsFoundAgainAsItWas)
{
    const PxAnalysisParameters initial{0.6f, 5, 1, 0};
    Session s(noisyTiles(64, 48), &initial), kept(noisyTiles(64, 48), &initial);
    PxSession* shared = s.beginPatch(selectionOf({10, 10, 20, 20}));
    for (Session* each : {&s, &kept}) {
        ASSERT_EQ(each->analyse(), PxOk);
        ASSERT_EQ(each->paint({5, 5, 1, 1}, PxStForeground, PxSelectLocal), PxOk);
    }
    const std::vector<PxPixelStatus> masks = s.statuses();

    // This patch was begun without an analysis of its own, so it has none to give back, even
    // though the root is analysed.
    EXPECT_EQ(PxReleaseAnalysis(shared), PxNotAnalysed);
    ASSERT_EQ(PxReleaseAnalysis(s.root), PxOk);
    EXPECT_EQ(s.root->analysed, 0);
    EXPECT_EQ(s.root->numEdgeLines, 0);
    EXPECT_EQ(s.statuses(), masks);
    EXPECT_EQ(s.history(), kept.history());
    // Calls select, not paint, because paint starts with PxClearRedo and `kept` gets no matching
    // call.
    EXPECT_EQ(s.select({40, 30, 1, 1}, PxStBackground, PxStClasses, PxSelectLocal), PxNotAnalysed);

    ASSERT_EQ(s.analyse(), PxOk);
    EXPECT_EQ(edgesOf(s.root), edgesOf(kept.root));
    for (Session* each : {&s, &kept})
        ASSERT_EQ(each->paint({40, 30, 1, 1}, PxStBackground, PxSelectLocal), PxOk);
    EXPECT_EQ(s.statuses(), kept.statuses());
    // The two undos take back the stroke made after the second analysis, then the one from before
    // the release.
    ASSERT_EQ(s.undo(), PxOk);
    ASSERT_EQ(s.undo(), PxOk);
    ASSERT_EQ(kept.undo(), PxOk);
    ASSERT_EQ(kept.undo(), PxOk);
    EXPECT_EQ(s.statuses(), kept.statuses());
}

TEST(Analysis, ASubSessionUsesEitherItsOwnOrItsParents)
{
    Session s(twoHalves());
    const PxSelection region = selectionOf({20, 10, 30, 20});
    const PxSelection dab = selectionOf({25, 15, 1, 1});
    PxSession* early = s.beginPatch(region);
    PxSession* own = s.beginPatch(region, true);
    // A fill from the dab stops at the edge x = 32, so inside the region it covers columns 20 to
    // 31 and rows 10 to 29: 12 * 20 = 240 pixels. The count of 0 after a refusal holds only while
    // the status is new to the map.
    const auto strokeFills = [&](PxSession* patch, PxPixelStatus status) {
        const PxStatus result = PxSelect(patch, s.status, &dab, status, PxStClasses, 1, 0, nullptr, nullptr);
        EXPECT_EQ(s.count(status), result == PxOk ? 12 * 20 : 0);
        return result;
    };

    EXPECT_EQ(strokeFills(early, PxStForeground), PxNotAnalysed);
    EXPECT_EQ(PxAnalyseImage(early, nullptr, nullptr), PxNotAnalysed);
    ASSERT_EQ(s.analyse(), PxOk);
    EXPECT_EQ(strokeFills(early, PxStForeground), PxOk);
    EXPECT_EQ(strokeFills(s.beginPatch(region), PxStBackground), PxOk);

    // The root is analysed by now, but that does not serve a patch begun for an analysis of its
    // own.
    EXPECT_EQ(strokeFills(own, PxStComplex), PxNotAnalysed);
    ASSERT_EQ(PxAnalyseImage(own, nullptr, nullptr), PxOk);
    // Points stay in image coordinates; the line is merely cut to the region, from y = 10 to 30.
    EXPECT_EQ(edgesOf(own), (Lines{{32, 10, 32, 30}}));
    EXPECT_EQ(strokeFills(own, PxStComplex), PxOk);
}

} // namespace
