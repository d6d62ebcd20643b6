/*
 * Checks the whole analysis of a picture, from segments and edge image to class map and outlines.
 * Analysis wraps the engine's class with fixed settings, and its run() gathers the results into
 * one tuple, so that two analyses compare with a single ==. Some tests pin down known answers on
 * simple pictures; others compare a run with one made under other conditions, such as another
 * number of threads, changed settings or an earlier cancellation.
 */
#include "Pictures.h"
#include "classification/KaClassification.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <functional>

namespace classification::test {
namespace {

struct Analysis : KaClassification {
    explicit Analysis(const harness::Picture& picture, int top = 0, int left = 0)
        : KaClassification(arrayOf(picture, top, left), nullptr, true)
    {
        settings = usualSettings();
        textureSize = 2;
        maxBits = 7;
    }

    // Flattens each outline to row, column, row, column and so on, to compare with plain lists of
    // numbers.
    std::vector<std::vector<float>> lines()
    {
        std::vector<morphology::Polyline> outlines;
        vectoriseSegmentEdges(outlines);
        std::vector<std::vector<float>> flat(outlines.size());
        for (std::size_t i = 0; i < flat.size(); ++i) {
            for (const auto& point : outlines[i])
                flat[i].insert(flat[i].end(), {point[0], point[1]});
        }
        return flat;
    }

    /// Analyses, and returns all that comes of it.
    auto run(Progress progress = {})
    {
        analyseImage(nullptr, progress);
        // The edge image is read as raw bytes, three to a pixel, and copied, so these bytes
        // outlive the Analysis.
        const auto* bytes = edgeData.data()->data();
        return std::tuple(elementsOf(labels), std::vector(bytes, bytes + 3 * edgeData.size()),
                          renumbered(elementsOf(classMap)), lines());
    }
};

TEST(Analyse, TwoHalvesAreTwoSegmentsAndFlatGreyIsOne)
{
    Analysis halves(harness::twoHalves(), 10, 20);
    halves.run();
    EXPECT_EQ(halves.labelCount, 2);
    // The picture is 64 pixels square and begins at row 10, column 20, so its middle is at column
    // 20 + 32 = 52 and the line runs from row 10 to 10 + 64 = 74.
    EXPECT_EQ(halves.lines(), (std::vector<std::vector<float>>{{10, 52, 74, 52}}));
    EXPECT_NE(halves.classMap(10, 20), halves.classMap(10, 83));

    Analysis flat(harness::flatGrey());
    flat.run();
    EXPECT_EQ(flat.labelCount, 1);
    EXPECT_TRUE(flat.lines().empty());
    EXPECT_TRUE(all(8 == flat.distances));
}

TEST(Analyse, GivesTheSameWithAnyNumberOfWorkers)
{
    // Below 0 spare, as many threads start as the system gives.
    const auto runWith = [](int workers, int spare = -1) {
        const threads::ScopedCPUCount cpus(workers);
        const threads::ScopedThreadShortage shortage(spare);
        return Analysis(harness::noisyTiles(300, 260)).run();
    };
    const auto alone = runWith(1);
    EXPECT_GT(std::get<3>(alone).size(), 300u);
    EXPECT_TRUE(runWith(3) == alone);
    EXPECT_TRUE(runWith(16) == alone);
    // A system short of threads starts fewer, or none.
    EXPECT_TRUE(runWith(16, 0) == alone);
    EXPECT_TRUE(runWith(16, 2) == alone);
}

TEST(Analyse, CopesWithTheSmallestPictures)
{
    for (const auto& [width, height] : {std::pair{1, 1}, {1, 300}, {300, 1}, {2, 40}, {3, 3}}) {
        Analysis analysis(harness::noisyTiles(width, height), 1, 2);
        analysis.run();
        EXPECT_EQ(analysis.labelCount, 1) << width << " x " << height;
    }
}

TEST(Analyse, AfterAChangeOfAnySettingEqualsAFreshOne)
{
    const harness::Picture picture = harness::noisyTiles(40, 30, 1, 7);
    const std::function<void(SegmentationSettings&)> changes[] = {
        [](auto& s) { s.colourBits = 6; },     [](auto& s) { s.featureTolerance = 2; },
        [](auto& s) { s.imageTolerance = 1; }, [](auto& s) { s.imageTolerance = 1.1f; },
        [](auto& s) { s.interpolation = 2; },  [](auto& s) { s.spacing = 5; },
        [](auto& s) { s.overlap = 0; },        [](auto& s) { s.edgeWidth = 1; },
    };
    Analysis analysis(picture);
    auto previous = analysis.run();
    // The changes add up, since analysis keeps its settings from round to round and fresh takes
    // them all over. Each must alter the result, or its comparison would prove little.
    for (const auto& change : changes) {
        SCOPED_TRACE(&change - changes);
        change(analysis.settings);
        Analysis fresh(picture);
        fresh.settings = analysis.settings;
        const auto expected = fresh.run();
        EXPECT_FALSE(expected == previous);
        EXPECT_TRUE(analysis.run() == expected);
        EXPECT_EQ(analysis.labelCount == -1, !analysis.settings.hasSegments());
        previous = expected;
    }

    const int* segments = analysis.labels.data();
    EXPECT_TRUE(analysis.run() == previous);
    EXPECT_EQ(analysis.labels.data(), segments) << "nothing has changed, so nothing is flooded";
}

TEST(Analyse, ACancellationLeavesUsableResultsAndSpoilsNoLaterRun)
{
    struct Canceller : KaUI {
        void progress(float, const std::string&) override
        {
            if (reportsLeft-- == 0)
                throw PxExCancel();
        }
        int reportsLeft = 0;
    } sink;
    const harness::Picture picture = harness::noisyTiles(20, 14, 1, 5);
    const auto expected = Analysis(picture).run();

    // Each round cancels one report later: with at = 1 the first report passes and the second
    // throws. The loop ends with the first run that gets through.
    for (int at = 1;; ++at) {
        Analysis analysis(picture);
        // A complete run with textureSize 0 leaves older results in place, so that a cancellation
        // can strike while they are being replaced.
        analysis.textureSize = 0;
        analysis.run();
        analysis.textureSize = 2;
        analysis.featureState = KaClassification::FeaturesStale;
        sink.reportsLeft = at;
        try {
            analysis.run(Progress(&sink));
            EXPECT_GT(at, 20);
            break;
        } catch (const PxExCancel&) {
        }
        SCOPED_TRACE(at);
        ASSERT_TRUE(all(analysis.labels >= 0 && analysis.labels < analysis.labelCount));
        ASSERT_LT(max(analysis.classMap), analysis.classCount);
        // Even rounds classify between the cancellation and the next run, odd ones go straight on;
        // both must reach the same result.
        if (at % 2 == 0)
            analysis.classifyGlobally({}); // as a brush would
        ASSERT_TRUE(analysis.run() == expected);
    }
}

TEST(Analyse, OutsideAMaskThereAreNoSegmentsAndNoLines)
{
    Analysis analysis(harness::twoHalves());
    const ByteArray upperPart =
        tabulate(analysis.imageDomain(), [](int r, int) { return std::uint8_t(r < 40); });
    analysis.analyseImage(&upperPart, {});
    // The mask is 1 in rows 0 to 39, so the other 24 rows of 64 pixels have no segment, and the
    // line stops at row 40.
    EXPECT_EQ(count(int{Segmentation::noSegment} == analysis.labels), 24 * 64);
    EXPECT_EQ(analysis.lines(), (std::vector<std::vector<float>>{{0, 32, 40, 32}}));
    // The class map still covers pixels outside the mask: the lower right corner has the class of
    // the upper right one.
    EXPECT_EQ(analysis.classMap(63, 63), analysis.classMap(0, 63));
}

} // namespace
} // namespace classification::test
