#include "app/harness/DocumentFixture.h"
#include "app/harness/Processes.h"
#include "app/harness/ScriptedCommand.h"
#include "common/FailingAllocations.h"
#include "document/ProjectContent.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/commands/PxCmdSetStatus.h"
#include "document/commands/PxCmdUndo.h"
#include "support/ThreadStart.h"

#include <QBitmap>
#include <QDataStream>
#include <QSignalSpy>

#include <limits>
#include <optional>
#include <span>
#include <tuple>

using harness::discPicture;
using harness::grainyDiscPicture;

namespace {

/// Room left in a child process under a cap: enough for what a project of 3000 x 2000 pixels is put together
/// or read from, but not for one of its masks a byte a pixel.
constexpr rlim_t roomBesideTheMasks = rlim_t(2) << 20;
/// Nor for one a bit a pixel.
constexpr rlim_t roomBesideTheBits = rlim_t(256) << 10;

/// The value as it comes back from a file.
QVariant streamed(const QVariant& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << value;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    QVariant read;
    in >> read;
    return read;
}

/// `root` with another value at a path of map keys and list indices.
QVariant with(const QVariant& root, const QStringList& path, const QVariant& value)
{
    if (path.isEmpty())
        return value;
    if (root.typeId() == QMetaType::QVariantList) {
        QVariantList list = root.toList();
        QVariant& entry = list[path.first().toInt()];
        entry = with(entry, path.mid(1), value);
        return list;
    }
    QVariantMap map = root.toMap();
    map[path.first()] = with(map[path.first()], path.mid(1), value);
    return map;
}

/// For a child process: the project in `stored`, read with no more than `room` to spare, as a file gives it
/// (held by nothing else). A reading that finds no room ends the child, saying so.
std::optional<ProjectContent> readWithin(rlim_t room, QVariant stored)
{
    harness::capAddressSpace(room);
    std::optional<ProjectContent> content;
    try {
        content = ProjectContent::read(std::move(stored));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "no room\n");
        std::_Exit(0);
    }
    harness::liftAddressSpaceCap();
    return content;
}

class Project : public harness::DocumentFixture {
protected:
    /// At divisor 4: masks, a protected rectangle, a polygon, a painted patch and a forced edge.
    void makeFullDocument()
    {
        openAnalysed(discPicture({322, 203}), 4);
        addRectPatch({8, 8, 40, 32})->setProtected(true);
        model().setActiveRegion(nullptr);
        paint(PxStBackground, {300, 20}, {300, 180}, PxSelectGlobal);
        paint(PxStForeground, {150, 100}, {170, 100}, PxSelectLocal);

        PolyRegion* hair = addPolyPatch({{120, 30}, {200, 30}, {160, 90}});
        hair->blendingStuff().options().isChoices_ = true;
        hair->segmentationStuff().edos().width_.setCurrent(2);
        hair->segmentationStuff().setChecked(true);
        hair->segmentationStuff().analyseImage();
        addBrushPatch({110, 90}, {115, 130})->blendingStuff().options().blendRatioF_ = 1;
        addForcedEdge({140, 150}, {185, 148}, 6);
        model().imageBlendingStuff()->options().blendRatioF_ = 0.5f;
    }

    /// Opens `source`, with `output` as its output, as a host hands them over; the caller keeps both.
    void openAsAHost(OvSourceImage& source, OvSourceImage& output)
    {
        setLaunchMode(LaunchMode::SharedBuffers);
        ASSERT_TRUE(model().setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                                     &source, &output));
    }

    void load(ProjectContent content)
    {
        model().closeImage();
        ASSERT_TRUE(model().loadProject(std::move(content)));
        waitUntilIdle();
    }

    void load(const QVariant& project)
    {
        model().closeImage();
        ASSERT_TRUE(model().fromVariant(project));
        waitUntilIdle();
    }

    static QImage paintedPatch()
    {
        return static_cast<BrushRegion*>(model().regions()[2])->brushing().mask();
    }
};

TEST_F(Project, ComesBackWithTheSameMasksObjectsAndCutout)
{
    makeFullDocument();
    const QVariant saved = streamed(model().toVariant());
    const QByteArray statuses = statusBytes();
    const QImage painted = paintedPatch();
    ASSERT_GT(countStatus(PxStProtected), 0);
    ASSERT_GT(countStatus(PxStForcedEdge), 0);
    cutOut();
    const QImage cutout = model().cutoutImage()->copy();
    ASSERT_EQ(cutoutAlphaAt(300, 100), 0);

    open();
    QSignalSpy resolution(&model(), &WkModel::resolutionChanged);
    load(saved);
    EXPECT_EQ(resolution.takeFirst(), QVariantList({1, 4}));
    ASSERT_EQ(model().regions().size(), 3);
    ASSERT_EQ(model().forcedEdges().size(), 1);
    EXPECT_EQ(model().activeArrowTarget(), nullptr);
    EXPECT_TRUE(model().regions()[0]->isProtected());
    EXPECT_EQ(model().regions()[1]->segmentationStuff().edos().width_.applied(), 2);
    EXPECT_TRUE(model().regions()[1]->segmentationStuff().isAnalysed());
    EXPECT_EQ(model().forcedEdges()[0]->width(), 6);
    EXPECT_EQ(paintedPatch(), painted);
    EXPECT_EQ(statusBytes(), statuses);

    analyse();
    cutOut();
    EXPECT_EQ(*model().cutoutImage(), cutout);
}

// A preview sees only its patch's rectangle; had the cut-out kept its pixels, a fresh window would render
// another.
TEST_F(Project, RendersTheCutoutOfTheDocumentWhateverWasDoneBefore)
{
    const auto setHair = [](BlendOpts& options) { options.isChoices_ = true; };
    const auto setMembrane = [](BlendOpts& options) { options.isMembrane_ = true; };
    const auto setRatio = [](BlendOpts& options) { options.blendRatioF_ = 0.8f; };
    const std::pair<const char*, std::function<void(BlendOpts&)>> methods[] = {
        {"hair", setHair}, {"membrane", setMembrane}, {"ratio", setRatio}};
    for (const auto& [name, setMethod] : methods) {
        openAnalysed(grainyDiscPicture());
        maskDisc();
        RectRegion* patch = addRectPatch({37, 13, 51, 43});
        setMethod(patch->blendingStuff().options());
        patch->segmentationStuff().edos().sensitivity_.setCurrent(70);
        patch->segmentationStuff().setChecked(true);
        patch->segmentationStuff().analyseImage();
        waitUntilIdle();
        run(new PxCmdGenerateMask(&model(), patch));
        cutOut();
        const QImage afterTheWork = model().cutoutImage()->copy();
        const QVariant saved = streamed(model().toVariant());

        startAfresh();
        load(saved);
        analyse();
        cutOut();
        EXPECT_TRUE(*model().cutoutImage() == afterTheWork) << name;
    }
}

// The panels may show values that wait for Apply; the edges that strokes grew along were found with those
// applied.
TEST_F(Project, KeepsTheEdgeFindingValuesItAppliedAndGrowsStrokesAsBefore)
{
    openAnalysed(grainyDiscPicture());
    EDOs& image = model().imageSegmentationStuff()->edos();
    const int imageApplied = image.sensitivity_.applied();
    image.sensitivity_.setCurrent(95);
    SegmentationStuff& own = addRectPatch({37, 13, 51, 43})->segmentationStuff();
    own.edos().sensitivity_.setCurrent(20);
    own.setChecked(true);
    own.analyseImage();
    waitUntilIdle();
    own.edos().sensitivity_.setCurrent(95);
    const QVariant saved = streamed(model().toVariant());
    const auto growStroke = [&] {
        paint(PxStForeground, {60, 30}, {64, 30}, PxSelectLocal);
        return statusBytes();
    };
    const QByteArray beforeSaving = growStroke();
    ASSERT_GT(countStatus(PxStForeground), 5 * 3);

    startAfresh();
    load(saved);
    const EDOs& reopened = model().imageSegmentationStuff()->edos();
    EXPECT_EQ(reopened.sensitivity_.applied(), imageApplied);
    EXPECT_EQ(reopened.sensitivity_.current(), 95);
    WkRegion* patch = model().regions().at(0);
    const SegmentationStuff& ownAgain = patch->segmentationStuff();
    EXPECT_EQ(ownAgain.edos().sensitivity_.applied(), 20);
    EXPECT_EQ(ownAgain.edos().sensitivity_.current(), 95);
    ASSERT_TRUE(ownAgain.isAnalysed());
    EXPECT_EQ(ownAgain.analysedHandle()->sensitivity, EDOs::sensitivityToEngine(20));
    patch->activate();
    waitUntilIdle();
    EXPECT_TRUE(growStroke() == beforeSaving);
}

TEST_F(Project, IsPristineAfterLoadingAndCanBeSavedAtOnce)
{
    open();
    paint(PxStForeground, {10, 10}, {50, 10});
    const QByteArray statuses = statusBytes();

    ASSERT_TRUE(model().fromVariant(model().toVariant()));
    load(model().toVariant()); // Before the engine has seen the masks.
    EXPECT_EQ(statusBytes(), statuses);
    EXPECT_TRUE(model().isPristine());
    paint(PxStBackground, {10, 40}, {50, 40});
    EXPECT_FALSE(model().isPristine());
}

TEST_F(Project, OpensWithNothingToUndoAndUndoesAStrokeBackToTheMasksAsRead)
{
    makeFullDocument();
    const QVariant saved = streamed(model().toVariant());
    const auto undo = [&] { run(new PxCmdUndo(&model())); };
    for (const char* way : {"once", "again over itself"}) {
        load(saved);
        const QByteArray asRead = statusBytes();
        ASSERT_GT(countStatus(PxStAssigned), 0) << way;
        EXPECT_EQ(model().numUndo(), 0u) << way;
        EXPECT_EQ(model().numRedo(), 0u) << way;
        undo();
        EXPECT_TRUE(statusBytes() == asRead) << way;

        model().setActiveRegion(nullptr);
        paint(PxStForeground, {10, 150}, {300, 150});
        ASSERT_FALSE(statusBytes() == asRead) << way;
        undo();
        EXPECT_TRUE(statusBytes() == asRead) << way;
        undo();
        EXPECT_TRUE(statusBytes() == asRead) << way;

        // The same in a patch, whose edits are steps of the image.
        model().regions()[1]->activate();
        waitUntilIdle();
        paint(PxStBackground, {150, 40}, {170, 60});
        ASSERT_FALSE(statusBytes() == asRead) << way;
        undo();
        undo();
        EXPECT_TRUE(statusBytes() == asRead) << way;
    }
}

TEST_F(Project, DoesNotTakeAStrokeForTheStepOfLoading)
{
    open();
    const QVariant project = model().toVariant();
    const std::pair<const char*, std::function<void()>> waysToLoseTheStep[] = {
        {"undo", [&] { run(new PxCmdUndo(&model())); }},
        {"resolution", [&] { model().setResolution(2); }},
        {"no masks", [&] { load(with(project, {"statusArray_"}, QImage())); }},
    };
    for (const auto& [name, loseTheStep] : waysToLoseTheStep) {
        load(project);
        loseTheStep();
        waitUntilIdle();
        paint(PxStForeground, {10, 10}, {50, 10});
        EXPECT_FALSE(model().isPristine()) << name;
    }
}

TEST_F(Project, TakesTheMarksOfForcedEdgesAndProtectionFromItsObjects)
{
    open();
    paint(PxStForeground, {10, 10}, {90, 10});
    addRectPatch({8, 4, 20, 20})->setProtected(true);
    addForcedEdge({50, 2}, {50, 60});
    const int protectedPixels = countStatus(PxStProtected);
    const int edgePixels = countStatus(PxStForcedEdge);
    ASSERT_GT(protectedPixels, 0);
    ASSERT_GT(edgePixels, 0);
    const QByteArray statuses = statusBytes();
    const QVariant saved = streamed(model().toVariant());

    // So a project is saved when the engine has died before it could clear the marks of deleted objects.
    load(with(saved, {"arrowTargetList"}, QVariantList()));
    EXPECT_EQ(countStatus(PxStQualifiers), 0);
    EXPECT_EQ(countStatus(PxStForeground), countStatus(PxStAssigned));
    EXPECT_GT(countStatus(PxStForeground), 0);

    QImage unmarked = saved.toMap().value("statusArray_").value<QImage>();
    for (int y = 0; y < unmarked.height(); ++y) {
        for (uchar& status : std::span(unmarked.scanLine(y), unmarked.width()))
            status &= ~PxStQualifiers;
    }
    load(with(saved, {"statusArray_"}, unmarked));
    EXPECT_EQ(countStatus(PxStProtected), protectedPixels);
    EXPECT_EQ(countStatus(PxStForcedEdge), edgePixels);
    EXPECT_EQ(statusBytes(), statuses);
}

/// Writes stored statuses, and meanwhile lets the test see and change the engine's own.
struct WatchedSetStatus : PxCmdSetStatus {
    using PxCmdSetStatus::PxCmdSetStatus;
    uchar& engineStatusAt(QPoint point)
    {
        return static_cast<uchar*>(statusImage_->data)[point.y() * statusImage_->rowBytes + point.x()];
    }
};

// The marks are read as the statuses are written, on the worker: a pass over every working pixel of a large
// picture on the window's thread held the window still for half a second. So is the copy that takes them,
// which held it a fifth of a second; the document's own statuses stay as they were.
TEST_F(Project, TakesTheMarksThatTheEngineHoldsAsItWritesTheStatuses)
{
    open();
    paint(PxStForeground, {10, 10}, {90, 10});
    const QPoint kept(12, 10);
    ASSERT_EQ(model().statusAt(kept), PxStForeground);
    const QImage stored = model().statusArray()->statusImage().copy();
    const QImage asStored = stored.copy();

    WatchedSetStatus command(&model(), stored);
    EXPECT_FALSE(stored.isDetached()) << "copied as the command was made, on the window's thread";
    ASSERT_TRUE(command.prepare());
    command.engineStatusAt(kept) |= PxStProtected;
    command.execute();
    EXPECT_EQ(command.engineStatusAt(kept), PxStForeground | PxStProtected);
    EXPECT_EQ(stored, asStored);
    command.finish();
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStProtected), 1);
}

TEST_F(Project, KeepsItsMasksWhenTheEngineDiesBeforeItHasThem)
{
    open();
    paint(PxStForeground, {10, 10}, {50, 10});
    ASSERT_TRUE(model().fromVariant(model().toVariant()));
    QObject::connect(&model(), &WkModel::tellImageChanged, &queue(), [&](const OvSourceImage* image) {
        if (!image)
            return;
        auto* fatal = new harness::ScriptedCommand("fatal");
        fatal->result = PxFatalOutOfMemory;
        queue().submit(fatal);
    });
    waitUntilIdle();
    ASSERT_TRUE(queue().isLibraryDead());

    const auto saved = model().toVariant().toMap().value("statusArray_").value<QImage>();
    EXPECT_EQ(saved.pixelIndex(30, 10), PxStForeground);
}

// A project's masks that the system gave no thread to reach the engine ended the engine for the rest of the
// run. They are now kept for a save, the user is told, the engine goes on, and they reach it ahead of the
// next command.
TEST_F(Project, WhoseMasksFindNoThreadToReachTheEngineKeepsThemAndHandsThemOnLater)
{
    open();
    paint(PxStForeground, {10, 10}, {50, 10});
    const QVariant stored = streamed(model().toVariant());
    QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    std::optional<ScopedThreadRefusal> noThreads;
    const QObject watcher;
    const auto refuseTheMasksAlone = [&] {
        QObject::connect(&queue(), &PelluxThread::stateChanged, &watcher, [&] {
            const bool restoring = qobject_cast<PxCmdSetStatus*>(queue().currentCommand()) != nullptr;
            if (restoring && !noThreads)
                noThreads.emplace();
            else if (!restoring && queue().currentCommand())
                noThreads.reset();
        });
    };
    refuseTheMasksAlone();
    load(stored);
    QObject::disconnect(&queue(), &PelluxThread::stateChanged, &watcher, nullptr);
    ASSERT_TRUE(noThreads) << "the masks were not read";
    noThreads.reset();
    EXPECT_TRUE(dead.isEmpty());
    EXPECT_EQ(
        host().failures.join('|').toStdString(),
        "Out of memory: the system could not start a thread while performing the operation: Setting Status "
        "Image... It will be tried again before the next operation.");
    EXPECT_TRUE(model().statusArray()->isRestoring());
    const auto saved = model().toVariant().toMap().value("statusArray_").value<QImage>();
    EXPECT_EQ(saved.pixelIndex(30, 10), PxStForeground);

    // Refused again, where the stroke behind them would find a thread: the stroke is refused too, rather
    // than be painted over by the masks that follow it.
    host().failures.clear();
    refuseTheMasksAlone();
    paint(PxStBackground, {10, 40}, {50, 40});
    QObject::disconnect(&queue(), &PelluxThread::stateChanged, &watcher, nullptr);
    noThreads.reset();
    EXPECT_TRUE(model().statusArray()->isRestoring());
    EXPECT_TRUE(host().failures.join('|').contains("operation: Brushing..."))
        << host().failures.join('|').toStdString();

    paint(PxStBackground, {10, 40}, {50, 40});
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_FALSE(model().statusArray()->isRestoring());
    EXPECT_EQ(model().statusAt({30, 10}), PxStForeground);
    EXPECT_EQ(model().statusAt({30, 40}), PxStBackground);
}

// What finds no room as the project is put together must not be stored as nothing: a painted patch's mask,
// or the masks' copy that the window holds, was stored as empty, and the project that opened again had lost
// them although its save had said it was written.
namespace {

/// Whether a stored document holds its masks and those of its painted patches, none of them null.
bool holdsItsMasks(const QVariant& stored)
{
    int bitmaps = 0;
    bool anyNull = false;
    const std::function<void(const QVariant&)> visit = [&](const QVariant& value) {
        if (value.typeId() == QMetaType::QBitmap) {
            ++bitmaps;
            anyNull = anyNull || value.value<QBitmap>().isNull();
        } else if (value.typeId() == QMetaType::QVariantMap) {
            for (const QVariant& inner : value.toMap())
                visit(inner);
        } else if (value.typeId() == QMetaType::QVariantList) {
            for (const QVariant& inner : value.toList())
                visit(inner);
        }
    };
    visit(stored);
    const bool masks = !stored.toMap().value("statusArray_").value<QImage>().isNull();
    return masks && !anyNull && bitmaps == int(WkModel::theModel()->regions().size());
}

} // namespace

TEST_F(Project, ThatFindsNoRoomForAMaskIsNotStored)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The room left holds what a project is put together from, but not a mask of the whole picture.
    const QSize size(3000, 2000);
    const rlim_t room = rlim_t(512) << 10;
    // As the application keeps them, so that no thread of the toolkit's pool ends under the cap and gives
    // back room that the mask would then find.
    const auto cap = [&] {
        ASSERT_TRUE(keepToolkitThreads());
        harness::capAddressSpace(room);
    };
    const QList<std::pair<const char*, std::function<void()>>> doors{
        {"a painted patch's mask",
         [&] {
             host().setBrushSize(2 * size.width());
             addBrushPatch({0, 1000}, {3000, 1000});
             cap();
         }},
        {"the masks' copy, held elsewhere as the engine's are copied again",
         [&] {
             paint(PxStForeground, {10, 10}, {2000, 10});
             const QImage held = model().statusArray()->statusImage();
             cap();
             model().statusArray()->refreshFromEngine();
         }},
    };
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [name, makeShort] : doors) {
        SCOPED_TRACE(name);
        const auto store = [&] {
            open(discPicture(size));
            makeShort();
            try {
                const QVariant stored = model().toVariant();
                std::fprintf(stderr, holdsItsMasks(stored) ? "stored whole\n" : "stored without a mask\n");
            } catch (const std::bad_alloc&) {
                std::fprintf(stderr, "no room\n");
            }
            std::_Exit(0);
        };
        // Most runs find no room. Under load, now and then, the mask finds room that the process gave back
        // under the cap (more often where the toolkit's threads were not kept), and the project must then
        // hold it whole.
        EXPECT_EXIT(store(), testing::ExitedWithCode(0), "^(no room|stored whole)\n$");
    }
}

// A project's masks on their way into the engine were copied for it, and where the copy found no room the
// engine took nothing and the masks were forgotten: the project opened without them, and a save then stored
// none. Now the engine stops, as where its own memory runs out, and a save stores the project's masks.
TEST_F(Project, WhoseMasksFindNoRoomAsTheyReachTheEngineKeepsThemForASave)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QSize size(3000, 2000);
    const harness::OneArenaInFreshChildren oneArena;
    const auto restore = [&] {
        open(discPicture(size));
        QImage masks(size, QImage::Format_Indexed8);
        masks.fill(PxStUnassigned);
        masks.scanLine(1000)[1500] = PxStForeground;
        harness::capAddressSpace(roomBesideTheMasks);
        model().statusArray()->loadStatusImage(std::move(masks));
        waitUntilIdle();
        harness::liftAddressSpaceCap();
        std::fprintf(stderr, "engine %s, a save stores %s\n", queue().isLibraryDead() ? "stopped" : "goes on",
                     model().statusArray()->statusImageToSave().pixelIndex(1500, 1000) == PxStForeground
                         ? "the masks"
                         : "none");
        std::_Exit(0);
    };
    EXPECT_EXIT(restore(), testing::ExitedWithCode(0), "^engine stopped, a save stores the masks\n$");
}

// A project read near the end of the memory opens with all it holds, or is not opened because it did not fit.
// The masks as read were made the project's own by a copy, as the stored map still held them, and a copy
// that found no room was written through a null row: signal 11. They are taken over now. A painted patch's
// mask that found no room made the project "damaged".
TEST_F(Project, ReadShortOfRoomOpensWholeOrDidNotFit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::function<void()> make;
        rlim_t room;
        std::string told;
    } cases[] = {
        {"masks, taken over",
         [&] {
             paint(PxStForeground, {10, 10}, {2000, 10});
         },
         roomBesideTheMasks, "masks read"},
        {"a painted patch",
         [&] {
             paint(PxStForeground, {10, 10}, {2000, 10});
             host().setBrushSize(6000);
             addBrushPatch({0, 1000}, {3000, 1000});
         },
         roomBesideTheBits, "no room"},
    };
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [name, make, room, told] : cases) {
        SCOPED_TRACE(name);
        const auto read = [&] {
            open(discPicture({3000, 2000}));
            make();
            // As a file gives it: held by nothing else.
            QVariant stored = streamed(model().toVariant());
            std::optional<ProjectContent> content = readWithin(room, std::move(stored));
            if (content)
                load(*std::move(content));
            std::fprintf(stderr, "%s\n",
                         !content                                         ? "damaged"
                         : model().statusAt({1000, 10}) == PxStForeground ? "masks read"
                                                                          : "masks lost");
            std::_Exit(0);
        };
        EXPECT_EXIT(read(), testing::ExitedWithCode(0), "^" + told + "\n$");
    }
}

// Under a host the stored output is looked at only to be kept for the project saved again. Where there is no
// room to look at it, the project opens all the same without it, and says why.
TEST_F(Project, UnderAHostOpensWithoutItsOutputWhereThereIsNoRoomToLookAtIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren oneArena;
    const auto read = [&] {
        OvSourceImage source{NamedImage(discPicture({3000, 2000}))};
        OvSourceImage output(source);
        ASSERT_NO_FATAL_FAILURE(openAsAHost(source, output));
        waitUntilIdle();
        paint(PxStForeground, {10, 10}, {2000, 10});
        QVariant stored = streamed(model().toVariant());
        // The stored picture, which the host's stands for, gives back no room here, as packed bytes would
        // give back little.
        const QVariant storedPicture = stored.toMap().value("segImg_");
        std::optional<ProjectContent> content = readWithin(roomBesideTheMasks, std::move(stored));
        if (!content) {
            std::fprintf(stderr, "damaged\n");
            std::_Exit(0);
        }
        std::fprintf(stderr, "%s\n", qPrintable(content->keptOutputLoss()));
        load(*std::move(content));
        std::fprintf(stderr, "%s\n",
                     model().statusAt({1000, 10}) == PxStForeground ? "masks read" : "masks lost");
        std::_Exit(0);
    };
    EXPECT_EXIT(read(), testing::ExitedWithCode(0), "^There is not enough memory to read it.\nmasks read\n$");
}

// Under a host, a preview of part of the host's output is rendered over the project's own output, which is
// read again for it. Where there is no room for that, the preview says so and leaves the host's output, and
// the project's kept aside, as they were.
TEST_F(Project, UnderAHostAPreviewWithoutRoomForTheProjectsOutputLeavesBothOutputsAsTheyWere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren oneArena;
    const auto preview = [&] {
        OvSourceImage source{NamedImage(discPicture({3000, 2000}))};
        OvSourceImage output(source);
        ASSERT_NO_FATAL_FAILURE(openAsAHost(source, output));
        waitUntilIdle();
        analyse();
        maskDisc();
        cutOut();
        const QVariant project = streamed(model().toVariant());
        const QVariant projectsOutput = project.toMap().value("blendImg_");
        paint(PxStBackground, {1400, 900}, {1600, 1100}, PxSelectLocal);
        cutOut();
        const QImage otherMasks = output.image().copy();
        load(project);
        analyse();
        // Less than the project's output takes, a byte a channel.
        harness::capAddressSpace(rlim_t(16) << 20);
        // Where the masks before deleted what these keep.
        const double divisor = model().resolution();
        const QRectF middle(1450 / divisor, 950 / divisor, 100 / divisor, 100 / divisor);
        run(new PxCmdGenerateMask(&model(), &middle));
        harness::liftAddressSpaceCap();
        const bool kept = streamed(model().toVariant()).toMap().value("blendImg_") == projectsOutput;
        std::fprintf(stderr, "%s\n%s\n%s\n%s\n", qPrintable(host().failures.join(" / ")),
                     output.image() == otherMasks ? "host's output as it was" : "host's output changed",
                     kept ? "project's output kept" : "project's output lost",
                     queue().isLibraryDead() ? "engine ended" : "engine goes on");
        std::_Exit(0);
    };
    // The sanitizer of addresses keeps room of its own that a cap does not reach, and takes more for what it
    // does: there the project's output may yet be read, and the preview rendered over it or its engine end
    // for want of room, but the project's output is kept whatever comes.
#if defined(__SANITIZE_ADDRESS__)
    const std::string told =
        "^[^\n]*\nhost's output (as it was|changed)\nproject's output kept\nengine (goes on|ended)\n$";
#else
    const std::string told = "^Creating Cut-out failed because there was not enough memory for it.\nhost's "
                             "output as it was\nproject's output kept\nengine goes on\n$";
#endif
    EXPECT_EXIT(preview(), testing::ExitedWithCode(0), told);
}

TEST_F(Project, ClosedAtOnceLeavesNoMasksInTheNextImage)
{
    open();
    paint(PxStForeground, {10, 10}, {50, 10});
    ASSERT_TRUE(model().fromVariant(model().toVariant()));
    open();
    EXPECT_EQ(countStatus(PxStAssigned), 0);
}

// The working copy is the first thing that the project needs memory for, and it is made while the old
// document is still whole.
TEST_F(Project, WhoseWorkingCopyDoesNotFitLeavesTheDocumentAsItWas)
{
    makeFullDocument();
    std::optional<ProjectContent> content = ProjectContent::read(model().toVariant());
    ASSERT_TRUE(content);
    open();
    paint(PxStForeground, {10, 10}, {50, 10});
    addRectPatch({60, 8, 80, 30});
    const OvSourceImage* source = model().sourceImage();
    const QByteArray statuses = statusBytes();
    const QList<ArrowTarget*> targets = model().arrowTargets();
    QStringList told;
    OvSourceImage::setMemoryShortageReporter(
        [&](const QString& operation, const QString& error) { told.append(operation + ": " + error); });
    QSignalSpy closed(&model(), &WkModel::tellImageChanged);
    QSignalSpy resolution(&model(), &WkModel::resolutionChanged);

    {
        const FailingAllocation noWorkingCopy(0, FailingAllocation::OnlyThatOne);
        EXPECT_FALSE(model().loadProject(std::move(*content)));
        EXPECT_TRUE(noWorkingCopy.happened());
    }
    waitUntilIdle();
    OvSourceImage::setMemoryShortageReporter({});
    EXPECT_EQ(told, QStringList{"Loading file " + source->filename() + ": Out of memory"});
    EXPECT_EQ(model().sourceImage(), source);
    EXPECT_EQ(model().resolution(), 1);
    EXPECT_EQ(model().arrowTargets(), targets);
    EXPECT_EQ(statusBytes(), statuses);
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_TRUE(resolution.isEmpty());

    model().closeImage();
    open();
    EXPECT_TRUE(model().arrowTargets().isEmpty());
    EXPECT_EQ(countStatus(PxStAssigned | PxStQualifiers), 0);
}

TEST_F(Project, ThatIsDamagedChangesNothing)
{
    makeFullDocument();
    const QVariant good = model().toVariant();
    const OvSourceImage* source = model().sourceImage();
    const unsigned submitted = queue().numCmdsSubmitted();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    const std::pair<const char*, QVariant> damages[] = {
        {"resolution_", 3},
        {"resolution_", 2},
        {"resolution_", QVariant()},
        {"segImg_", QVariant()},
        {"segImg_/valid_", false},
        {"blendImg_", OvSourceImage(NamedImage(discPicture())).toVariant()},
        {"statusArray_", QImage(81, 50, QImage::Format_Indexed8)},
        {"statusArray_", QImage(81, 51, QImage::Format_ARGB32)},
        {"arrowTargetList/0/rectangle_/rect_", QRectF(0, 0, infinity, 5)},
        {"arrowTargetList/0/rectangle_/corner1_", QPointF(nan, 0)},
        {"arrowTargetList/1/poly_/qpoly_", QPolygonF({{1, 1}, {nan, 5}, {9, 9}})},
        {"arrowTargetList/2/brushing_/Bitmap", QBitmap(8, 8)},
        {"arrowTargetList/2/brushing_/boundingReducedRect_", QRectF(nan, 0, 5, 5)},
        {"arrowTargetList/3/poly_/qpoly_", QPolygonF{QPointF(1, 1), QPointF(1e300, 5)}},
    };
    for (const auto& [path, value] : damages)
        EXPECT_FALSE(model().fromVariant(with(good, QString(path).split('/'), value))) << path;
    EXPECT_FALSE(model().fromVariant("no map"));

    EXPECT_TRUE(ProjectContent::read(good));
    EXPECT_EQ(model().sourceImage(), source);
    EXPECT_EQ(model().arrowTargets().size(), 4);
    EXPECT_EQ(queue().numCmdsSubmitted(), submitted);
}

TEST_F(Project, ThatOpensOpensAgainOnceSaved)
{
    makeFullDocument();
    const QVariant good = model().toVariant();
    constexpr int farAway = std::numeric_limits<int>::max();

    // Integer geometry, as another writer may store it, is judged as the floating point that it is read into
    // and that is saved.
    const std::tuple<const char*, QVariant, bool> cases[] = {
        {"arrowTargetList/0/rectangle_/corner1_", QPoint(30, 20), true},
        {"arrowTargetList/0/rectangle_/corner1_", QPoint(farAway, 0), false},
        {"arrowTargetList/0/rectangle_/corner1_", QPoint(8, farAway), false},
        {"arrowTargetList/0/rectangle_/rect_", QRect(8, 8, 30, 20), true},
        {"arrowTargetList/0/rectangle_/rect_", QRect(QPoint(8, 8), QPoint(farAway, 20)), false},
        {"arrowTargetList/2/brushing_/boundingReducedRect_", QRect(2, 3, 4, 5), true},
    };
    for (const auto& [path, value, opens] : cases) {
        const QVariant project = streamed(with(good, QString(path).split('/'), value));
        ASSERT_EQ(model().fromVariant(project), opens) << path;
        waitUntilIdle();
        if (opens) {
            EXPECT_TRUE(ProjectContent::read(streamed(model().toVariant()))) << path;
        }
    }
}

TEST_F(Project, SavesMasksThatItHasNotYetHandedOnInAFormThatOpens)
{
    open();
    paint(PxStForeground, {10, 10}, {50, 10});
    // A palette that the toolkit would store as grey levels, which are not masks.
    QImage statuses = model().statusImage()->copy();
    QList<QRgb> greyLevels(256);
    for (int index = 0; index < greyLevels.size(); ++index)
        greyLevels[index] = qRgb(index, index, index);
    statuses.setColorTable(greyLevels);

    ASSERT_TRUE(model().fromVariant(with(model().toVariant(), {"statusArray_"}, statuses)));
    const QVariant savedAtOnce = streamed(model().toVariant());
    waitUntilIdle();
    load(savedAtOnce);
    EXPECT_EQ(model().statusAt({30, 10}), PxStForeground);
}

TEST_F(Project, IsForgivenWhatCanBeMended)
{
    makeFullDocument();
    QImage marked = model().statusImage()->copy();
    marked.fill(PxStForeground | PxStMarks);
    QVariant project = with(model().toVariant(), {"statusArray_"}, marked);
    project = with(project, {"arrowTargetList", "0", "type"}, 4);
    project = with(project, {"arrowTargetList", "3", "width_"}, 5000);
    load(project);
    EXPECT_EQ(model().regions().size(), 2);
    EXPECT_EQ(model().forcedEdges()[0]->width(), ForcedEdge::MaxWidth);
    EXPECT_EQ(countStatus(PxStForeground), 81 * 51);
    EXPECT_EQ(countStatus(PxStMarks), 0);

    load(with(project, {"statusArray_"}, QImage()));
    EXPECT_EQ(countStatus(PxStUnassigned), 81 * 51);

    // A pixel is of one class; one that claims two is undecided.
    marked.fill(PxStForeground | PxStBackground);
    load(with(project, {"statusArray_"}, marked));
    EXPECT_EQ(countStatus(PxStUnassigned), 81 * 51);
    EXPECT_EQ(countStatus(PxStAssigned), 0);
}

// A picture that came without a file keeps the name that it was shown by in its project, saved again and
// again, where that name could be a file's: the title shows it, and what is saved from the picture is named
// after it. A picture of a file stores no other name.
TEST_F(Project, KeepsTheNameThatAPictureWithoutAFileWasShownBy)
{
    const auto receive = [&](const NamedImage& picture) {
        model().closeImage();
        ASSERT_TRUE(model().setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                                     new OvSourceImage(picture), nullptr));
        waitUntilIdle();
    };
    receive(NamedImage(discPicture(), QUrl("https://example.com/cat.png")).shownAs("kitten.png"));
    EXPECT_EQ(model().pictureName(), "cat.png");
    EXPECT_FALSE(model().toVariant().toMap().contains("pictureName_"));
    receive(NamedImage(discPicture()).shownAs("kitten.png"));
    EXPECT_EQ(model().pictureName(), "kitten.png");
    const QVariant saved = streamed(model().toVariant());
    load(saved);
    EXPECT_EQ(model().pictureName(), "kitten.png");
    load(streamed(model().toVariant()));
    EXPECT_EQ(model().pictureName(), "kitten.png");
    open();
    EXPECT_EQ(model().pictureName(), "");

    const std::pair<QVariant, const char*> stored[] = {
        {"screen grab", "screen grab"},
        {"../up.png", ""},
        {"in/folder.png", ""},
        {"..", ""},
        {"", ""},
        {QString(256, 'x'), ""},
        {"two\nlines.png", ""},
        {42, ""},
    };
    for (const auto& [name, taken] : stored) {
        SCOPED_TRACE(name.toString().toStdString());
        load(with(saved, {"pictureName_"}, name));
        EXPECT_EQ(model().pictureName(), taken);
    }
}

TEST_F(Project, UnderAHostUsesTheHostsImages)
{
    open(discPicture({40, 40}));
    const QVariant ofAnotherSize = model().toVariant();
    open();
    paint(PxStForeground, {10, 10}, {50, 10});
    const QVariant withoutImages = with(model().toVariant(), {"segImg_"}, "ignored");
    model().closeImage();

    OvSourceImage source{NamedImage(discPicture())};
    OvSourceImage output(source);
    ASSERT_NO_FATAL_FAILURE(openAsAHost(source, output));
    EXPECT_FALSE(model().fromVariant(ofAnotherSize));
    load(withoutImages);
    EXPECT_EQ(model().statusAt({30, 10}), PxStForeground);

    model().closeImage();
    waitUntilIdle();
    EXPECT_EQ(model().sourceImage(), &source);
    EXPECT_EQ(model().outputImage(), &output);
}

// Under a host the project's output is kept for the project saved again only where it could stand in the
// place of the host's; otherwise the project opens without it, and says why.
TEST_F(Project, UnderAHostKeepsOnlyAStoredOutputThatFitsTheHostsPicture)
{
    open(discPicture({40, 40}));
    const QVariant ofAnotherSize = model().toVariant().toMap().value("blendImg_");
    openAnalysed();
    maskDisc();
    cutOut();
    const QImage cutout = model().cutoutImage()->copy();
    const QVariant project = streamed(model().toVariant());
    model().closeImage();

    OvSourceImage source{NamedImage(discPicture())};
    OvSourceImage output(source);
    ASSERT_NO_FATAL_FAILURE(openAsAHost(source, output));
    ASSERT_NE(cutout, source.image());
    const struct {
        const char* name;
        QVariant project;
        QString loss;
    } cases[] = {
        {"its own", project, ""},
        {"of another size", with(project, {"blendImg_"}, ofAnotherSize), "It does not fit this picture."},
        {"damaged", with(project, {"blendImg_", "imageImage_"}, QByteArray("\x89PNG")), "It cannot be read."},
    };
    for (const auto& [name, stored, loss] : cases) {
        SCOPED_TRACE(name);
        std::optional<ProjectContent> content = ProjectContent::read(stored);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->keptOutputLoss(), loss);
        load(*std::move(content));
        const OvSourceImage savedAgain(streamed(model().toVariant()).toMap().value("blendImg_"));
        EXPECT_EQ(savedAgain.image(), loss.isEmpty() ? cutout : source.image());
    }
    // Before the host's pictures go.
    model().closeImage();
    waitUntilIdle();
}

// A host's output stays installed when a project is loaded over it, and goes on holding what was rendered
// into it: a patch's preview there is still a preview, and a project saved next says so to a fresh window.
TEST_F(Project, LoadedUnderAHostKeepsKnowingThatItsOutputHoldsAPreview)
{
    OvSourceImage source{NamedImage(grainyDiscPicture())};
    OvSourceImage output(source);
    ASSERT_NO_FATAL_FAILURE(openAsAHost(source, output));
    waitUntilIdle();
    analyse();
    maskDisc();
    RectRegion* patch = addRectPatch({40, 20, 60, 40});
    patch->blendingStuff().options().isChoices_ = true;
    cutOut();
    const QImage cutout = model().cutoutImage()->copy();
    run(new PxCmdGenerateMask(&model(), patch));
    const QImage previewed = model().cutoutImage()->copy();
    ASSERT_NE(previewed, cutout) << "the preview shows nothing of its own";

    load(streamed(model().toVariant()));
    ASSERT_EQ(*model().cutoutImage(), previewed);
    EXPECT_EQ(outputContent(), OutputContent::Previews);
    const QVariant savedUnderTheHost = streamed(model().toVariant());
    model().closeImage();
    waitUntilIdle();

    setLaunchMode(LaunchMode::StandAlone);
    startAfresh();
    load(savedUnderTheHost);
    EXPECT_EQ(outputContent(), OutputContent::Previews);
    EXPECT_EQ(*model().cutoutImage(), previewed);
    analyse();
    cutOut();
    EXPECT_EQ(*model().cutoutImage(), cutout);
}

} // namespace
