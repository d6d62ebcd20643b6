#include "classification/editing/WaveFlood.h"
#include "common/FailingAllocations.h"
#include "engine/harness/Session.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

using namespace harness;

namespace {

constexpr PxRect keepArea{0, 0, 12, 20};

/// Two halves, of which the left one has been painted Keep. Nothing is analysed yet.
struct Scene : Session {
    Scene() : Session(twoHalves(24, 20)) { paint(keepArea, PxStForeground); }

    const Mask shape = ellipse({6, 2, 16, 16});
    PxSession* patch = nullptr;
    Picture output{48, 40};
    PictureOf<std::uint16_t> deepOutput{24, 20};
};

/// All that a caller can see of a scene.
struct Snapshot {
    explicit Snapshot(const Scene& s)
        : statuses(s.statuses()), history(s.history()), output(s.output), deepOutput(s.deepOutput)
    {
        for (const PxSession* session : {s.root, s.patch}) {
            for (int i = 0; session && i < session->numEdgeLines; ++i) {
                const PxEdgeLine& line = session->edgeLines[i];
                edges.emplace_back(line.points, line.points + 2 * line.numPoints);
            }
        }
    }
    bool operator==(const Snapshot&) const = default;

    std::vector<PxPixelStatus> statuses;
    std::pair<int, int> history;
    Picture output;
    PictureOf<std::uint16_t> deepOutput;
    std::vector<std::vector<float>> edges;
};

using Step = std::function<void(Scene&)>;
using Call = std::function<PxStatus(Scene&)>;
using Codes = std::set<PxStatus>;

struct Operation {
    Step prepare = [](Scene&) {};
    Step begin = [](Scene&) {
    }; ///< The start of the action that `call` belongs to, and that its failure undoes.
    Call call;
};

/// Runs an operation again and again with a later allocation failing, until none does. Whatever failure it
/// answers, the scene must be as before; and unless the context is faulted, another try must end as if
/// nothing had happened.
class Trials {
public:
    explicit Trials(const Operation& operation)
        : operation_(operation), before_(freshScene()), after_(runUndisturbed())
    {}

    /// The failures that were answered.
    Codes run()
    {
        for (const auto extent : {FailingAllocation::OnlyThatOne, FailingAllocation::AndAllLaterOnes}) {
            freshScene();
            // Long operations repeat themselves, so their later allocations are only sampled.
            for (long number = 0; runFailing(number, extent) && !testing::Test::HasFailure();)
                number += 1 + number / 32 * 4;
        }
        return failures_;
    }

private:
    /// A scene is costly to prepare, so it goes through several failures before it is put to the proof.
    static constexpr int failuresPerScene = 8;

    Scene& freshScene()
    {
        operation_.prepare(scene_.emplace());
        return *scene_;
    }

    Snapshot runUndisturbed()
    {
        operation_.begin(*scene_);
        EXPECT_EQ(operation_.call(*scene_), PxOk);
        return Snapshot(*scene_);
    }

    /// False when the operation did not get as far as that allocation.
    bool runFailing(long number, FailingAllocation::Extent extent)
    {
        SCOPED_TRACE(testing::Message() << "allocation " << number << ", extent " << extent);
        operation_.begin(*scene_);
        std::optional<FailingAllocation> failure(std::in_place, number, extent);
        const PxStatus result = operation_.call(*scene_);
        const bool happened = failure->happened();
        failure.reset();
        check(result);
        return happened;
    }

    void check(PxStatus result)
    {
        if (result != PxOk)
            failures_.insert(result);

        if (result == PxOk) { // Some allocations have a fallback.
            EXPECT_TRUE(Snapshot(*scene_) == after_);
        } else if (result == PxUnexpectedFailure || result == PxFatalOutOfMemory) {
            EXPECT_EQ(scene_->undo(), PxFaulted);
            EXPECT_EQ(scene_->statuses(), before_.statuses);
        } else {
            EXPECT_TRUE(Snapshot(*scene_) == before_);
            if (++recoveries_ % failuresPerScene != 0)
                return;
            EXPECT_TRUE(runUndisturbed() == after_);
        }
        freshScene();
    }

    const tarvik::utility::threads::ScopedCPUCount fewThreadsToStart_{2};
    const Operation& operation_;
    std::optional<Scene> scene_;
    const Snapshot before_, after_;
    Codes failures_;
    int recoveries_ = 0;
};

Codes failAllocationsInTurn(const Operation& operation)
{
    return Trials(operation).run();
}

const Codes none{}, recovers{PxOutOfMemory}, faults{PxFatalOutOfMemory};
const Codes recoversOrFaults{PxOutOfMemory, PxFatalOutOfMemory};

void analyse(Scene& s)
{
    ASSERT_EQ(s.analyse(), PxOk);
}

void openAction(Scene& s)
{
    ASSERT_EQ(PxClearRedo(s.root), PxOk);
}

/// An action that has so far painted the right half Delete, all but a hole.
void paintDelete(Scene& s)
{
    const Mask stroke({12, 0, 12, 20}, [](int x, int y) { return x != 21 || y != 9; });
    const PxSelection selection = stroke.selection();
    openAction(s);
    ASSERT_EQ(PxSelect(s.root, s.status, &selection, PxStBackground, PxStClasses, 0, 0, nullptr, nullptr),
              PxOk);
}

PxStatus strokeDelete(PxSession* session, Scene& s, PxSelectMode mode, float strength)
{
    const PxSelection dab = selectionOf({16, 9, 2, 2});
    return PxSelect(session, s.status, &dab, PxStBackground, PxStClasses, mode, strength, nullptr, nullptr);
}

TEST(OutOfMemory, AnAnalysisCanBeTriedAgain)
{
    // Also where memory runs out in a worker thread, or while tracing the edges.
    EXPECT_EQ(failAllocationsInTurn({.call = &Scene::analyse}), recovers);

    const auto beginOwnPatch = [](Scene& s) { s.patch = s.beginPatch(selectionOf({6, 2, 16, 16}), true); };
    const auto analysePatch = [](Scene& s) { return PxAnalyseImage(s.patch, nullptr, nullptr); };
    EXPECT_EQ(failAllocationsInTurn({.prepare = beginOwnPatch, .call = analysePatch}), recovers);
}

TEST(OutOfMemory, AFailedAnalysisRestoresTheSettingsAndLeavesNoEdges)
{
    Scene s;
    analyse(s);
    const unsigned edgeWidth = s.root->edgeWidth;
    ASSERT_EQ(PxSetAnalysisParameters(s.root, {0.3f, edgeWidth + 3, 2, 2}), PxOk);
    {
        const FailingAllocation failure(0, FailingAllocation::AndAllLaterOnes);
        ASSERT_EQ(s.analyse(), PxOutOfMemory);
    }
    EXPECT_EQ(s.root->edgeWidth, edgeWidth);
    EXPECT_EQ(s.root->numEdgeLines, 0);
    EXPECT_EQ(strokeDelete(s.root, s, PxSelectLocal, 0), PxNotAnalysed);
}

/// Ends an analysis of `session` at its `number`th chance of ending early, as a failed allocation or a cancel
/// at a report. Answers what the analysis answered, and whether it got as far as that chance.
using Ending = std::function<std::pair<PxStatus, bool>(PxSession* session, long number)>;

/// For each way of being analysed, ends the analysis early at each chance in turn, and checks that the
/// session then holds no more than it held before the analysis began, and that the next try works.
void expectAnAnalysisEndedEarlyToGiveBackAll(const Ending& endEarly, PxStatus expected)
{
    // Large enough for an analysis to hold far more than its session does without one, and small enough
    // for every array to come from operator new, where it is counted.
    const auto picture = [] { return noisyTiles(112, 84); };
    struct Case {
        const char* name;
        bool ownPatch;
        bool analysedBefore; ///< With other settings, so that the one ended early redoes the segments.
    };
    const Case cases[] = {{"the first analysis of the image", false, false},
                          {"the image's again, with a patch on the one before", false, true},
                          {"a patch's own", true, false}};
    // Of what stays: threads, and the records of a scene.
    const tarvik::utility::threads::ScopedCPUCount fewThreads{2};
    ASSERT_EQ(Session(picture()).analyse(), PxOk);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepare = [&](Session& s) {
            PxSession* patch = s.beginPatch(selectionOf({14, 7, 70, 63}), c.ownPatch);
            const std::size_t bare = allocatedBytes();
            if (c.analysedBefore) {
                EXPECT_EQ(s.analyse(), PxOk);
                EXPECT_EQ(PxSetAnalysisParameters(s.root, {0.3f, s.root->edgeWidth + 3, 2, 2}), PxOk);
            }
            return std::tuple{c.ownPatch ? patch : s.root, patch, bare};
        };
        std::size_t kept = 0;
        {
            Session s(picture());
            const auto [analysed, patch, bare] = prepare(s);
            ASSERT_EQ(PxAnalyseImage(analysed, nullptr, nullptr), PxOk);
            kept = allocatedBytes() - bare;
        }
        ASSERT_GT(kept, std::size_t{1} << 17) << "an analysis that holds this little would show nothing";

        long ended = 0;
        for (long number = 0;; number += 1 + number / 16 * 4) {
            SCOPED_TRACE(testing::Message() << "chance " << number);
            Session s(picture());
            const auto [analysed, patch, bare] = prepare(s);
            const auto [result, happened] = endEarly(analysed, number);
            if (!happened)
                break;
            if (result == PxOk) // Some allocations have a fallback.
                continue;
            ASSERT_EQ(result, expected);
            ++ended;
            EXPECT_EQ(allocatedBytes(), bare) << "of " << kept << " bytes that a whole analysis holds";
            // Until then the patch has no edges to follow, and says so.
            const PxSelection dab = selectionOf({40, 30, 2, 2});
            ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
            EXPECT_EQ(PxSelect(patch, s.status, &dab, PxStBackground, PxStClasses, PxSelectLocal, 0, nullptr,
                               nullptr),
                      PxNotAnalysed);
            // And the patch follows the edges that the next try finds.
            EXPECT_EQ(PxAnalyseImage(analysed, nullptr, nullptr), PxOk);
            ASSERT_EQ(PxPullSubSessionStatus(patch, s.status), PxOk);
            EXPECT_EQ(PxSelect(patch, s.status, &dab, PxStBackground, PxStClasses, PxSelectLocal, 0, nullptr,
                               nullptr),
                      PxOk);
        }
        EXPECT_GT(ended, 3);
    }
}

TEST(OutOfMemory, AFailedAnalysisGivesBackAllThatItsSessionHeldForIt)
{
    expectAnAnalysisEndedEarlyToGiveBackAll(
        [](PxSession* session, long number) {
            std::optional<FailingAllocation> failure(std::in_place, number, FailingAllocation::OnlyThatOne);
            const PxStatus result = PxAnalyseImage(session, nullptr, nullptr);
            return std::pair{result, failure->happened()};
        },
        PxOutOfMemory);
}

TEST(OutOfMemory, ACancelledAnalysisGivesBackAllThatItsSessionHeldForIt)
{
    expectAnAnalysisEndedEarlyToGiveBackAll(
        [clock = std::make_shared<SteppingClock>()](PxSession* session, long number) {
            Reports reports{.cancelAt = int(number)};
            const PxStatus result = PxAnalyseImage(session, Reports::callback, &reports);
            return std::pair{result, reports.askedToStop()};
        },
        PxCancelled);
}

TEST(OutOfMemory, AStrokeIsTakenBackWithItsAction)
{
    for (const PxSelectMode mode : {PxSelectExact, PxSelectLocal, PxSelectGlobal, PxSelectSegments}) {
        // A new strength makes the class map again.
        for (const float strength : {0.0f, 3.0f}) {
            const auto stroke = [&](Scene& s) { return strokeDelete(s.root, s, mode, strength); };
            EXPECT_EQ(failAllocationsInTurn({analyse, openAction, stroke}), recovers)
                << mode << ' ' << strength;
        }
    }
}

TEST(OutOfMemory, ARefinementTakesItsStrokeBackToo)
{
    const PxSelection part = selectionOf({12, 0, 12, 6});
    const Call refinements[] = {
        [](Scene& s) { return PxAutoComplex(s.root, s.status, 0.75f, nullptr, nullptr); },
        [](Scene& s) { return PxAutoComplexAlternative(s.root, s.status, 0.75f, nullptr, nullptr); },
        [](Scene& s) { return PxDespeckleSelection(s.root, s.status, 3, nullptr, nullptr); },
        [](Scene& s) { return PxSmoothSelection(s.root, s.status, nullptr, 4, nullptr, nullptr); },
        [&](Scene& s) { return PxSmoothSelection(s.root, s.status, &part, 4, nullptr, nullptr); },
        [](Scene& s) {
            return PxAutoFill(s.root, s.status, nullptr, PxFillWithKeep, 0.75f, nullptr, nullptr);
        }};
    // Auto complex floods a large area in a copy of its own, and shares it out by regions among threads,
    // which small pictures reach only when asked.
    for (const int way : {0, 1, 2}) {
        const bool tiled = way == 1, shared = way == 2;
        const classification::auto_blue::ScopedPixelsForTiles tiles(
            tiled ? 0 : std::numeric_limits<std::int64_t>::max());
        const classification::auto_blue::ScopedPixelsForRegions regions(
            shared ? 0 : std::numeric_limits<std::int64_t>::max());
        for (const Call& call : refinements) {
            EXPECT_EQ(failAllocationsInTurn({analyse, paintDelete, call}), recovers)
                << &call - refinements << (tiled ? ", tiled" : "") << (shared ? ", shared out" : "");
        }
    }
}

TEST(OutOfMemory, AFloodSharedOutAmongThreadsFailsWhole)
{
    using namespace classification::auto_blue;
    using tarvik::utility::ByteArray;
    // Walls part the unclaimed pixels into regions, most of them reached by two sides and one by none.
    constexpr int rows = 40, columns = 64;
    ByteArray levels(rows, columns), sides(rows, columns);
    std::vector<WaveFlood::Element> seeds;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            levels(y, x) = std::uint8_t((x * 7 + y * 3) % 5 * 20);
            const bool wall =
                y == 0 || y == rows - 1 || x % 16 == 0 || x == columns - 1 || (x > 48 && y == 20);
            sides(y, x) = wall ? Barrier : Unclaimed;
        }
    }
    for (const int x : {3, 20, 37, 52}) {
        sides(5, x) = Stroke;
        sides(9, x + 5) = Opposite;
        seeds.push_back(WaveFlood::Element(&sides(5, x) - sides.data()));
        seeds.push_back(WaveFlood::Element(&sides(9, x + 5) - sides.data()));
    }
    const auto flood = [&] {
        ByteArray flooded(sides.copy());
        WaveFlood waves(levels, flooded, 3);
        for (const WaveFlood::Element seed : seeds)
            waves.startFrom(seed);
        waves.run({});
        return flooded;
    };
    const auto same = [](const ByteArray& a, const ByteArray& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    };
    std::optional<ScopedPixelsForRegions> onePass(std::in_place, std::numeric_limits<std::int64_t>::max());
    const ByteArray expected = flood();
    onePass.reset();

    const ScopedPixelsForRegions shared(0);
    const tarvik::utility::threads::ScopedCPUCount processors(4);
    for (long number = 0;; ++number) {
        const FailingAllocation failure(number, FailingAllocation::OnlyThatOne);
        try {
            // Some allocations have a fallback, such as fewer threads.
            ASSERT_TRUE(same(flood(), expected)) << number;
        } catch (const std::bad_alloc&) {
            continue;
        }
        if (!failure.happened())
            break;
    }
}

TEST(OutOfMemory, AnEditWithoutAnActionSparesThePreviousOne)
{
    const Mask blend({8, 0, 8, 8}, [](int, int) { return PxStComplex; });
    const PxSelection statuses = blend.selection();
    const Call edits[] = {
        [&](Scene& s) { return s.select(blend.rect, PxStProtected, PxStUnassigned); },
        [&](Scene& s) { return PxSetStatus(s.root, s.status, &statuses, nullptr, nullptr); }};
    for (const Call& call : edits)
        EXPECT_EQ(failAllocationsInTurn({.call = call}), recovers) << &call - edits;
}

PxStatus pull(Scene& s)
{
    return PxPullSubSessionStatus(s.patch, s.status);
}

PxStatus push(Scene& s)
{
    return PxPushSubSessionStatus(s.patch, s.status);
}

void beginPatch(Scene& s)
{
    analyse(s);
    s.patch = s.beginPatch(s.shape.selection());
}

void beginPatchAndPull(Scene& s)
{
    beginPatch(s);
    ASSERT_EQ(pull(s), PxOk);
}

TEST(OutOfMemory, OnlyTheFirstPullCanFaultTheContext)
{
    EXPECT_EQ(failAllocationsInTurn({.prepare = beginPatch, .call = pull}), recoversOrFaults);
    EXPECT_EQ(failAllocationsInTurn({.prepare = beginPatchAndPull, .call = pull}), recovers);
}

TEST(OutOfMemory, AFailedPushTakesBackTheActionOpenedForItAndNoOther)
{
    const auto editPatch = [](Scene& s) {
        beginPatchAndPull(s);
        ASSERT_EQ(strokeDelete(s.patch, s, PxSelectLocal, 0), PxOk);
    };
    EXPECT_EQ(failAllocationsInTurn({editPatch, openAction, push}), recovers);
    EXPECT_EQ(failAllocationsInTurn({.prepare = editPatch, .call = push}), recovers);
}

TEST(OutOfMemory, APatchWithoutAMaskNeedsMemoryOnlyToOpenItsAction)
{
    const auto beginPatchWithoutMask = [](Scene& s) {
        analyse(s);
        s.patch = s.beginPatch(selectionOf({6, 2, 16, 16}));
    };
    const auto editPatch = [&](Scene& s) {
        beginPatchWithoutMask(s);
        ASSERT_EQ(pull(s), PxOk);
        ASSERT_EQ(strokeDelete(s.patch, s, PxSelectLocal, 0), PxOk);
    };
    EXPECT_EQ(failAllocationsInTurn({.prepare = beginPatchWithoutMask, .call = pull}), recovers);
    EXPECT_EQ(failAllocationsInTurn({editPatch, openAction, push}), none);
}

PxRegionBlendParams patchOver(const PxRect& rect, PxBlendMethod method)
{
    PxRegionBlendParams patch{};
    patch.selection = selectionOf(rect);
    patch.method = method;
    patch.methodParam1 = patch.methodParam2 = 0.5f;
    return patch;
}

// Without Delete, each of these cut-outs starts with a fill that has to be taken back.
TEST(OutOfMemory, ACutOutLeavesOutputAndStatuses)
{
    const Picture input = twoHalves(48, 40);
    const float line[] = {12, 14, 12, 19};
    const PxRect part{2, 1, 20, 18};
    CutOutOptions options{
        .paths = {{line, 2, 2}},
        .regions = {patchOver({8, 0, 8, 4}, PxBlendPalettes), patchOver({4, 9, 16, 5}, PxBlendMembrane)}};
    const Operation cutOut{.prepare = analyse,
                           .call = [&](Scene& s) { return s.cutOut(s.output, input, options); }};
    EXPECT_EQ(failAllocationsInTurn(cutOut), recovers);

    options.bounds = &part;
    options.regions[1].isPreviewRegion = true;
    EXPECT_EQ(failAllocationsInTurn(cutOut), recovers);
}

TEST(OutOfMemory, AnyMemoryAfterTheCutOutsLastReportIsSpared)
{
    // The copy into the caller's output comes after the last report, when the cut-out has kept its fills: an
    // allocation that fails there must not make it answer that it failed.
    const SteppingClock clock;
    const Picture input = twoHalves(48, 40);
    Scene undisturbed;
    analyse(undisturbed);
    ASSERT_EQ(undisturbed.cutOut(undisturbed.output, input), PxOk);

    Scene s;
    analyse(s);
    std::optional<FailingAllocation> failure;
    const auto failFromTheLastReport = [](unsigned char percent, void* data) {
        auto& failing = *static_cast<std::optional<FailingAllocation>*>(data);
        if (percent >= 95 && !failing)
            failing.emplace(0, FailingAllocation::OnlyThatOne);
        return int(PxProgressContinue);
    };
    const PxStatus result = PxGenerateMask(
        s.root, nullptr, s.output.width, s.output.height, s.output.rowBytes(), PxPixelColour8,
        s.output.pixels.data(), input.width, input.height, input.rowBytes(), PxPixelColour8,
        input.pixels.data(), s.status, nullptr, 0, 0.75f, 0.2f, nullptr, 0, failFromTheLastReport, &failure);
    const bool failed = failure && failure->happened();
    failure.reset();
    ASSERT_TRUE(failed) << "the copy into the output allocates, and that allocation is the one tried here";
    EXPECT_EQ(result, PxOk);
    EXPECT_TRUE(Snapshot(s) == Snapshot(undisturbed));
}

TEST(OutOfMemory, ADeepCutOutLeavesOutputAndStatuses)
{
    const PictureOf<std::uint16_t> input(24, 20, {9000, 20000, 40000, 65535});
    const CutOutOptions options{.pixelType = PxPixelColour16};
    const auto cutOut = [&](Scene& s) { return s.cutOut(s.deepOutput, input, options); };
    EXPECT_EQ(failAllocationsInTurn({.prepare = analyse, .call = cutOut}), recovers);
}

TEST(OutOfMemory, UndoAndRedoNeedNoneButOpeningAnActionDoes)
{
    EXPECT_EQ(failAllocationsInTurn({.call = [](Scene& s) { return PxClearRedo(s.root); }}), faults);
    EXPECT_EQ(failAllocationsInTurn({.call = &Scene::undo}), none);
    EXPECT_EQ(failAllocationsInTurn({.prepare = &Scene::undo, .call = &Scene::redo}), none);
    EXPECT_EQ(failAllocationsInTurn({.call = [](Scene& s) { return PxClearUndoRedo(s.root); }}), none);
}

TEST(OutOfMemory, TuningAndEndingNeedNone)
{
    const Call calls[] = {
        [](Scene& s) { return PxSetVariable(s.root, "interpolation", 1); },
        [](Scene& s) {
            return PxSetAnalysisParameters(s.root, {0.3f, 9, 2, 2});
        },
        [](Scene& s) { return PxResetAnalysisParameters(s.root); },
        [](Scene& s) { return PxEndSession(std::exchange(s.patch, {}), nullptr, nullptr); }};
    const auto prepare = [](Scene& s) { s.patch = s.beginPatch(selectionOf(keepArea)); };
    for (const Call& call : calls)
        EXPECT_EQ(failAllocationsInTurn({.prepare = prepare, .call = call}), none) << &call - calls;
}

TEST(OutOfMemory, BeginningASessionAnswersNullAndFaultsTheContext)
{
    // Null, with the context faulted, as the trials see.
    const auto codeFor = [](const PxSession* session) { return session ? PxOk : PxFatalOutOfMemory; };
    const auto beginRoot = [&](Scene& s) {
        return codeFor(PxBeginSession(s.context, 24, 20, s.picture.rowBytes(), PxPixelColour8,
                                      s.picture.pixels.data(), nullptr, nullptr, nullptr));
    };
    const auto beginMasked = [&](Scene& s) { return codeFor(s.patch = s.beginPatch(s.shape.selection())); };
    EXPECT_EQ(failAllocationsInTurn({.call = beginRoot}), faults);
    EXPECT_EQ(failAllocationsInTurn({.call = beginMasked}), faults);
}

TEST(OutOfMemory, EntriesWithoutASessionFaultNothing)
{
    const Picture large = twoHalves(96, 80);
    const PxImage largeImage{96, 80, large.rowBytes(), PxPixelColour8,
                             const_cast<Picture::Pixel*>(&large.at(0, 0))};
    // Told apart from a failure that faults the scene's context.
    const auto codeFor = [](bool succeeded) { return succeeded ? PxOk : PxOutOfMemory; };
    const Call calls[] = {
        [&](Scene&) { return codeFor(PxFinish(PxInit()) == PxOk); },
        [&](Scene& s) { return codeFor(PxNewStatusImage(s.context, 24, 20, 0, PxPixelByte, nullptr)); },
        [&](Scene& s) {
            return PxScaleImage(48, 40, s.output.rowBytes(), PxPixelColour8, s.output.pixels.data(), 96, 80,
                                large.rowBytes(), PxPixelColour8, large.pixels.data(), nullptr, nullptr);
        },
        [&](Scene&) {
            std::uint8_t quality = 0;
            return PxImageQuality(&quality, &largeImage, nullptr, nullptr);
        }};
    for (const Call& call : calls)
        EXPECT_EQ(failAllocationsInTurn({.call = call}), recovers) << &call - calls;
}

} // namespace
