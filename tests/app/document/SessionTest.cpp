#include "app/document/SilentFault.h"
#include "app/document/UnthrottledProgress.h"
#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/ScriptedCommand.h"
#include "app/harness/StarvedAnalysis.h"
#include "common/FailingAllocations.h"
#include "document/commands/PxCmdAnalyseImage.h"
#include "document/commands/PxCmdBeginSession.h"
#include "document/commands/PxCmdBeginSubSession.h"
#include "document/commands/PxCmdDespeckleSelection.h"
#include "document/commands/PxCmdEndSession.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/commands/PxCmdInit.h"
#include "document/commands/PxCmdNewStatusImage.h"
#include "document/commands/PxCmdRedo.h"
#include "document/commands/PxCmdSetVariable.h"
#include "document/commands/PxCmdUndo.h"
#include "support/MainFrame.h"
#include "support/ThreadStart.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using harness::discPicture;

namespace {

class Session : public harness::DocumentFixture {
protected:
    /// A document's picture goes as it is closed, and as another picture is opened in its place.
    static std::vector<std::function<void()>> doorsThatLetAPictureGo()
    {
        return {[] { model().closeImage(); },
                [] {
                    ASSERT_TRUE(model().setImage(
                        WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                        new OvSourceImage(NamedImage(discPicture({50, 70}))), nullptr));
                }};
    }

    /// Handles events until a command of that class is the running one.
    template <typename Command>
    void runUntil()
    {
        while (!qobject_cast<Command*>(queue().currentCommand())) {
            ASSERT_FALSE(queue().isIdle());
            deliverNextFinish();
        }
    }

    void deliverNextFinish()
    {
        QEventLoop loop;
        QObject::connect(&queue(), &PelluxThread::commandFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void expectWorkingDocument(QSize workingSize)
    {
        waitUntilIdle();
        ASSERT_FALSE(queue().isLibraryDead());
        ASSERT_TRUE(model().rootSession());
        EXPECT_EQ(QSize(model().rootSession()->width, model().rootSession()->height), workingSize);
        EXPECT_EQ(model().statusImage()->size(), workingSize);
        EXPECT_TRUE(host().windowEnabled);
        EXPECT_FALSE(QGuiApplication::overrideCursor());
        paint(PxStForeground, {8, 8}, {16, 8});
        EXPECT_EQ(model().statusAt({12, 8}) & PxStClasses, PxStForeground);
    }
};

TEST_F(Session, LargePicturesAreWorkedOnAtALowerResolution)
{
    const std::pair<unsigned, int> cases[] = {{4'000'000, 1},  {4'000'001, 2},  {8'000'001, 2},
                                              {8'000'002, 4},  {16'000'003, 4}, {16'000'004, 8},
                                              {900'000'000, 8}};
    for (const auto& [pixels, divisor] : cases) {
        model().chooseResolution(pixels);
        EXPECT_EQ(model().resolution(), divisor) << pixels;
    }
    EXPECT_EQ(rectToWorkingResolution({4, 8, 20, 40}), QRectF(0.5, 1, 2.5, 5));
    EXPECT_EQ(toImageRect({2.5, -2.5, 1.49, 7.5}), QRect(3, -2, 1, 8));
}

TEST_F(Session, OpensBehindADisabledWindowAndSizesTheTools)
{
    QSignalSpy told(&model(), &WkModel::tellImageChanged);
    QSignalSpy begun(&model(), &WkModel::sessionHasBegun);
    startOpening(discPicture({200, 120}));
    EXPECT_FALSE(host().windowEnabled);
    EXPECT_TRUE(queue().holds<PxCmdInit>());
    EXPECT_EQ(told.size(), 0);
    waitUntilIdle();

    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(begun.size(), 1);
    EXPECT_EQ(host().size, 12);
    EXPECT_EQ(host().strength, 2);
    EXPECT_TRUE(model().isPristine());
    EXPECT_EQ(model().colourAt({100, 60}), QColor(235, 140, 30));
    for (const QPointF outside : {QPointF(-0.5, 3), QPointF(200, 3), QPointF(3, 120)}) {
        EXPECT_EQ(model().colourAt(outside), Qt::black);
        EXPECT_EQ(model().statusAt(outside), 0);
    }
    expectWorkingDocument({200, 120});
}

TEST_F(Session, RefusesAnInvalidImage)
{
    EXPECT_FALSE(model().setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                                  new OvSourceImage(NamedImage()), nullptr));
    EXPECT_FALSE(model().sourceImage());
    EXPECT_EQ(queue().numCmdsSubmitted(), 0u);
}

TEST_F(Session, ImagesThatCannotServeLeaveTheDocumentAsItWas)
{
    open();
    paint(PxStForeground, {8, 8}, {16, 8});
    addRectPatch({{50, 20}, QSizeF(20, 20)});
    const QPointer source = model().sourceImage();
    const QByteArray masks = statusBytes();
    const unsigned submitted = queue().numCmdsSubmitted();
    const harness::OversizedPicture huge("huge.png");

    const harness::DialogAnswerer user;
    const std::pair<OvSourceImage*, OvSourceImage*> cases[] = {
        {new OvSourceImage(NamedImage()), nullptr},
        {new OvSourceImage(NamedImage(discPicture())), new OvSourceImage(NamedImage())},
        {new OvSourceImage(huge.image, true), nullptr},
    };
    for (const auto& [newSource, newOutput] : cases) {
        EXPECT_FALSE(model().setImage(WkSession::SettingsPreservation::TakeEngines,
                                      WkSession::LoadKind::Image, newSource, newOutput));
        EXPECT_EQ(model().sourceImage(), source);
    }
    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_EQ(user.boxes()[0].text, "Loading file huge.png\n\nOut of memory");
    EXPECT_EQ(queue().numCmdsSubmitted(), submitted);
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_EQ(model().regions().size(), 1);
    expectWorkingDocument({96, 64});
}

// A repaint while the old document's commands drain must not leave the session to make a working copy of
// its own, which nothing checks.
TEST_F(Session, TakesTheWorkingCopyThatWasShownWhileTheQueueDrained)
{
    open(discPicture(), 2);
    QImage shown;
    {
        const harness::QueueBlocker blocker;
        ASSERT_TRUE(model().setImage(WkSession::SettingsPreservation::KeepCurrent, WkSession::LoadKind::Image,
                                     new OvSourceImage(NamedImage(harness::grainyDiscPicture())), nullptr));
        ASSERT_FALSE(host().windowEnabled);
        shown = model().workingImage();
        ASSERT_EQ(shown.size(), QSize(80, 60));
    }
    expectWorkingDocument({80, 60});
    EXPECT_EQ(model().workingImage().constBits(), shown.constBits());
}

TEST_F(Session, GoesFromPictureToCutoutAndBackThroughUndo)
{
    open();
    analyse();
    EXPECT_FALSE(model().imageSegmentationStuff()->foundEdges().lines.isEmpty());
    EXPECT_FALSE(model().isReadyForCutout());

    paint(PxStForeground, {44, 32}, {52, 32}, PxSelectLocal);
    const QByteArray afterKeep = statusBytes();
    paint(PxStBackground, {6, 6}, {6, 58}, PxSelectLocal);
    const QByteArray afterDelete = statusBytes();
    EXPECT_GT(countStatus(PxStComplex), 0);
    EXPECT_FALSE(model().isPristine());
    EXPECT_EQ(model().numUndo(), 2u);

    run(new PxCmdUndo(&model()));
    EXPECT_EQ(statusBytes(), afterKeep);
    EXPECT_EQ(model().numRedo(), 1u);
    run(new PxCmdRedo(&model()));
    EXPECT_EQ(statusBytes(), afterDelete);

    model().autoFillImageSlot();
    waitUntilIdle();
    EXPECT_EQ(countStatus(PxStUnassigned), 0);
    cutOut();
    EXPECT_EQ(cutoutAlphaAt(48, 32), 255);
    EXPECT_EQ(cutoutAlphaAt(85, 10), 0);

    const QPointer source = model().sourceImage();
    model().closeImage();
    EXPECT_EQ(model().numUndo(), 0u);
    waitUntilIdle();
    EXPECT_FALSE(source);
    EXPECT_FALSE(model().engineContext());
    EXPECT_FALSE(model().statusImage());
}

/// Where the pixels of the latest `trackedPicture` were given back; null until they are.
std::atomic<QThread*> trackedPixelsFreedOn = nullptr;

/// A picture whose pixels are `picture`'s in memory of the test's own, which tells where it is given back.
std::unique_ptr<OvSourceImage> trackedPicture(const QImage& picture, const uchar** pixels)
{
    trackedPixelsFreedOn = nullptr;
    const qsizetype size = picture.sizeInBytes();
    auto* bytes = static_cast<uchar*>(std::malloc(size_t(size)));
    std::memcpy(bytes, picture.constBits(), size_t(size));
    *pixels = bytes;
    QVariantMap stored = OvSourceImage(NamedImage(picture)).toVariant().toMap();
    for (QVariant& value : stored) {
        if (value.metaType().id() == QMetaType::QImage)
            value = QImage(
                bytes, picture.width(), picture.height(), picture.bytesPerLine(), picture.format(),
                [](void* memory) {
                    trackedPixelsFreedOn = QThread::currentThread();
                    std::free(memory);
                },
                bytes);
    }
    QVariant value(stored);
    stored.clear(); // So that the image alone holds the pixels and adopts them.
    return std::make_unique<OvSourceImage>(std::move(value));
}

TEST_F(Session, APictureThatGoesGivesItsMemoryBackOnTheQueuesThread)
{
    for (const auto& leave : doorsThatLetAPictureGo()) {
        const uchar* pixels = nullptr;
        std::unique_ptr<OvSourceImage> picture = trackedPicture(discPicture(), &pixels);
        ASSERT_EQ(picture->image().constBits(), pixels);
        ASSERT_TRUE(model().setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                                     picture.release(), nullptr));
        analyse();
        ASSERT_FALSE(trackedPixelsFreedOn);

        const QPointer source = model().sourceImage();
        leave();
        waitUntilIdle();
        EXPECT_FALSE(source);
        EXPECT_EQ(trackedPixelsFreedOn, &queue());
        EXPECT_FALSE(queue().isLibraryDead());
    }
}

TEST_F(Session, TheBarOfAnEndingSessionFillsOnlyOnceItsPicturesAreGivenBack)
{
    const UnthrottledProgress everyReport;
    for (const auto& leave : doorsThatLetAPictureGo()) {
        const uchar* pixels = nullptr;
        ASSERT_TRUE(model().setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                                     trackedPicture(discPicture(), &pixels).release(), nullptr));
        analyse();
        // Taken on the worker as each report is made, and read once the queue is idle.
        std::vector<std::pair<int, bool>> reports;
        const QObject listening;
        QObject::connect(
            &queue(), &PelluxThread::commandProgress, &listening,
            [&](int percent) {
                if (qobject_cast<PxCmdEndSession*>(queue().currentCommand()))
                    reports.emplace_back(percent, trackedPixelsFreedOn != nullptr);
            },
            Qt::DirectConnection);
        leave();
        waitUntilIdle();
        ASSERT_TRUE(trackedPixelsFreedOn);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), std::pair(100, true));
        for (const auto& [percent, freed] : reports)
            EXPECT_TRUE(percent < 100 || freed) << testing::PrintToString(reports);
        EXPECT_TRUE(std::ranges::is_sorted(reports)) << testing::PrintToString(reports);
    }
}

TEST_F(Session, CanBeReplacedAtEveryStepOfOpening)
{
    const std::function<void()> steps[] = {[&] { runUntil<PxCmdInit>(); },
                                           [&] { runUntil<PxCmdNewStatusImage>(); },
                                           [&] { runUntil<PxCmdBeginSession>(); }};
    for (const auto& runUntilStep : steps) {
        startOpening();
        runUntilStep();
        startOpening(discPicture({50, 70}));
        expectWorkingDocument({50, 70});

        startOpening();
        runUntilStep();
        model().setResolution(4);
        expectWorkingDocument({24, 16});

        startOpening();
        runUntilStep();
        model().closeImage();
        waitUntilIdle();
        EXPECT_TRUE(queue().isOpen() && host().windowEnabled);
        EXPECT_FALSE(model().rootSession() || model().engineContext() || model().statusImage());
    }
}

TEST_F(Session, AMissingEngineObjectCountsAsLackOfMemory)
{
    QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    open();
    PxContext* context = model().engineContext();
    model().setEngineContext(nullptr);
    run(new PxCmdNewStatusImage(&model()));
    model().setEngineContext(context);

    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead[0], QVariantList({"Creating New Status Image...", "Out of memory"}));
}

TEST_F(Session, AChangeOfResolutionAsksBeforeMasksAreLost)
{
    open();
    paint(PxStForeground, {40, 32}, {50, 32});
    QSignalSpy changed(&model(), &WkModel::resolutionChanged);
    {
        const harness::DialogAnswerer user(QMessageBox::No);
        model().setResolution(2);
        ASSERT_EQ(user.boxes().size(), 1);
    }
    EXPECT_EQ(changed.takeFirst(), QVariantList({1, 1}));
    EXPECT_GT(countStatus(PxStForeground), 0);

    host().size = 9;
    const harness::DialogAnswerer user(QMessageBox::Yes);
    model().setResolution(2);
    waitUntilIdle();
    EXPECT_EQ(changed.takeFirst(), QVariantList({1, 2}));
    EXPECT_EQ(countStatus(PxStForeground), 0);
    EXPECT_EQ(model().numUndo(), 0u);
    EXPECT_EQ(host().size, 4);
    expectWorkingDocument({48, 32});
}

TEST_F(Session, AChangeOfResolutionAsksAlsoBeforePaintedPatchesOrStepsToRedoAreLost)
{
    const std::pair<const char*, std::function<void()>> works[] = {
        {"painted patch",
         [&] {
             addBrushPatch({20, 20}, {40, 40});
         }},
        {"step to redo",
         [&] {
             paint(PxStForeground, {40, 32}, {50, 32});
             run(new PxCmdUndo(&model()));
         }},
    };
    for (const auto& [name, makeWork] : works) {
        open();
        makeWork();
        ASSERT_EQ(countStatus(PxStAssigned), 0) << name;
        const qsizetype patches = model().regions().size();
        {
            const harness::DialogAnswerer user(QMessageBox::No);
            model().setResolution(2);
            ASSERT_EQ(user.boxes().size(), 1) << name;
            EXPECT_EQ(user.boxes()[0].title, "Confirm change of resolution");
        }
        EXPECT_EQ(model().resolution(), 1) << name;
        EXPECT_EQ(model().regions().size(), patches) << name;
        EXPECT_FALSE(model().isPristine()) << name;
    }

    // What a change of resolution keeps needs no question.
    open();
    addRectPatch({10, 10, 30, 30});
    addForcedEdge({10, 50}, {60, 50});
    const harness::DialogAnswerer user(QMessageBox::No);
    model().setResolution(2);
    waitUntilIdle();
    EXPECT_TRUE(user.boxes().isEmpty());
    EXPECT_EQ(model().resolution(), 2);
    EXPECT_EQ(model().arrowTargets().size(), 2);
}

// A stroke that erased nothing leaves a step that holds no masks, and so do its undo and redo: the question
// told of masks that would be lost where there were none.
TEST_F(Session, AChangeOfResolutionAsksNothingOfStepsThatChangedNothing)
{
    const std::vector<std::vector<bool>> cases = {{}, {true}, {true, false}};
    for (const auto& undos : cases) {
        SCOPED_TRACE(undos.size());
        open();
        paint(PxStUnassigned, {40, 32}, {50, 32});
        for (const bool undo : undos)
            run(undo ? static_cast<PelluxCommand*>(new PxCmdUndo(&model())) : new PxCmdRedo(&model()));
        ASSERT_EQ(model().numUndo() + model().numRedo(), 1u);
        const harness::DialogAnswerer user(QMessageBox::No);
        model().setResolution(2);
        waitUntilIdle();
        EXPECT_TRUE(user.boxes().isEmpty());
        EXPECT_EQ(model().resolution(), 2);
        EXPECT_EQ(model().numUndo() + model().numRedo(), 0u);
    }
}

TEST_F(Session, PersistentOptionsOutlastAnImage)
{
    open(discPicture(), 2);
    EDOs& options = model().imageSegmentationStuff()->edos();
    options.width_.setCurrent(17);

    OvAppPrefsStore::instance()->setPersistOptions(true);
    startOpening();
    waitUntilIdle();
    EXPECT_EQ(model().resolution(), 2);
    EXPECT_EQ(options.width_.applied(), 17);

    OvAppPrefsStore::instance()->setPersistOptions(false);
    startOpening();
    waitUntilIdle();
    EXPECT_EQ(model().resolution(), 1);
    EXPECT_EQ(options.width_.applied(), options.width_.defaultValue());
}

TEST_F(Session, TuningVariablesReachTheEngine)
{
    open();
    const QString name = model().rootSession()->variables[0].name;
    QSignalSpy changed(&model(), &WkModel::pxVariableChanged);
    run(new PxCmdSetVariable(&model(), name, 1.0f));

    EXPECT_EQ(changed.takeFirst(), QVariantList{name});
    EXPECT_FLOAT_EQ(model().rootSession()->variables[0].value, 1.0f);
}

TEST_F(Session, ATuningVariableThatTheEngineTurnsDownIsToldAsAnyOtherFailure)
{
    open();
    const QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
    const QString name = model().rootSession()->variables[0].name;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [refused, fraction] : {std::pair{QString("no such variable"), 0.5f}, {name, nan}})
        run(new PxCmdSetVariable(&model(), refused, fraction));
    EXPECT_TRUE(dead.isEmpty() && host().failures.isEmpty()) << "a refusal is no failure";

    run(newSilentFault(model().rootSession()));
    run(new PxCmdSetVariable(&model(), name, 1.0f));
    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead[0], QVariantList({"Setting Variable " + name, "Pellux library fault"}));
}

// A render may be done by the time its document goes, when cancelling it is too late: its finishing step
// comes after the next document has opened, and marks only the output that it rendered into. A host's output
// stays installed under the project loaded over it, and so holds what was rendered there: previews, or a
// cut-out of masks that are not the project's, as when the render had ended before the project came.
TEST_F(Session, ARenderThatEndsAfterItsDocumentWentMarksOnlyTheOutputThatItReached)
{
    enum class Door { OpenPicture, LoadProject };
    struct Case {
        LaunchMode mode;
        Door door;
        OutputContent afterPreview;
        OutputContent afterCutout;
    };
    const Case cases[] = {
        {LaunchMode::StandAlone, Door::OpenPicture, OutputContent::AsOpened, OutputContent::AsOpened},
        // The project was stored before the render, with the picture as its output.
        {LaunchMode::StandAlone, Door::LoadProject, OutputContent::Picture, OutputContent::Picture},
        {LaunchMode::SharedBuffers, Door::LoadProject, OutputContent::Previews, OutputContent::Earlier},
    };
    enum class Render { Patch, Rectangle, Whole };
    for (const Case& sample : cases) {
        for (const Render render : {Render::Patch, Render::Rectangle, Render::Whole}) {
            SCOPED_TRACE(testing::Message() << "case " << (&sample - cases) << ", render " << int(render));
            setLaunchMode(sample.mode);
            const bool hosted = sample.mode != LaunchMode::StandAlone;
            // A host's images are the host's, and outlive the documents opened on them.
            auto* source = new OvSourceImage(NamedImage(harness::grainyDiscPicture()));
            const std::unique_ptr<OvSourceImage> hostSource(hosted ? source : nullptr);
            const std::unique_ptr<OvSourceImage> hostOutput(hosted ? new OvSourceImage(*source) : nullptr);
            ASSERT_TRUE(model().setImage(WkSession::SettingsPreservation::TakeEngines,
                                         WkSession::LoadKind::Image, source, hostOutput.get()));
            waitUntilIdle();
            analyse();
            maskDisc();
            RectRegion* patch = addRectPatch({40, 20, 60, 40});
            // As it comes back from a file: the map shares the pixels of the output that the engine writes.
            QByteArray stored;
            QDataStream out(&stored, QIODevice::WriteOnly);
            out << model().toVariant();
            QDataStream in(stored);
            QVariant project;
            in >> project;
            const QRectF area(30, 30, 50, 40);

            queue().submit(render == Render::Patch       ? new PxCmdGenerateMask(&model(), patch)
                           : render == Render::Rectangle ? new PxCmdGenerateMask(&model(), &area)
                                                         : new PxCmdGenerateMask(&model()));
            // The engine has rendered; the finishing step waits for the window's thread.
            ASSERT_TRUE(queue().wait(QDeadlineTimer(30000)));
            if (sample.door == Door::OpenPicture) {
                startOpening(harness::discPicture());
            } else {
                model().closeImage();
                ASSERT_TRUE(model().fromVariant(project));
            }
            const QImage opened = model().cutoutImage()->copy();
            waitUntilIdle();
            EXPECT_EQ(outputContent(), render == Render::Whole ? sample.afterCutout : sample.afterPreview);
            if (!hosted) {
                EXPECT_EQ(*model().cutoutImage(), opened);
            }

            model().closeImage();
            waitUntilIdle();
            setLaunchMode(LaunchMode::StandAlone);
            startAfresh();
        }
    }
}

/// The doors by which a document goes while a command of it may still be finishing.
enum class Leaving { OpenPicture, LoadProject, Close, ChangeResolution };

void leaveDocument(Leaving door)
{
    WkModel& model = *WkModel::theModel();
    switch (door) {
    case Leaving::OpenPicture:
        model.closeImage();
        EXPECT_TRUE(model.setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                                   new OvSourceImage(NamedImage(discPicture({50, 70}))), nullptr));
        break;
    case Leaving::LoadProject: {
        const QVariant project = model.toVariant();
        model.closeImage();
        EXPECT_TRUE(model.fromVariant(project));
        break;
    }
    case Leaving::Close:
        model.closeImage();
        break;
    case Leaving::ChangeResolution:
        model.setResolution(model.resolution() == 1 ? 2 : 1);
        break;
    }
}

constexpr Leaving EveryDoor[] = {Leaving::OpenPicture, Leaving::LoadProject, Leaving::Close,
                                 Leaving::ChangeResolution};

// The masks that the engine found no cut-out in have gone with their document, and the user is not told of
// them over the next. A change of resolution asks first where there are masks, and meanwhile the render ends
// in its own session.
TEST_F(Session, ARenderRefusedAfterItsDocumentWentSaysNothingOfIt)
{
    QMainWindow window;
    setMainFrame(&window);
    for (const Leaving door : {Leaving::OpenPicture, Leaving::LoadProject, Leaving::Close}) {
        SCOPED_TRACE(int(door));
        openAnalysed();
        maskDisc();
        window.statusBar()->clearMessage();
        const QRectF outside(500, 500, 10, 10);
        queue().submit(new PxCmdGenerateMask(&model(), &outside));
        ASSERT_TRUE(queue().wait(QDeadlineTimer(30000)));
        leaveDocument(door);
        waitUntilIdle();
        EXPECT_EQ(window.statusBar()->currentMessage(), "");
        model().closeImage();
        waitUntilIdle();
    }
    setMainFrame(nullptr);
}

/// Begins a patch's sub-session where the patch's mask finds no room.
struct StarvedBeginning : PxCmdBeginSubSession {
    explicit StarvedBeginning(WkRegion* patch) : PxCmdBeginSubSession(WkModel::theModel(), patch, nullptr) {}

    void execute() override
    {
        const StarvedThread noMemory;
        PxCmdBeginSubSession::execute();
    }
};

// A patch whose sub-session could not begin in a session that has ended since is left to the next one, which
// begins its own: it is neither removed from the document that follows nor told of there.
TEST_F(Session, APatchThatFailsToBeginAfterItsSessionEndedIsLeftToTheNextSession)
{
    for (const Leaving door : EveryDoor) {
        SCOPED_TRACE(int(door));
        openAnalysed();
        host().failures.clear();
        auto* patch = new RectRegion({20, 20});
        patch->registerWithModel();
        patch->rectangle().moveCornerTo({60, 50});
        const QPointer<WkRegion> kept(patch);
        queue().submit(new StarvedBeginning(patch));
        ASSERT_TRUE(queue().wait(QDeadlineTimer(30000)));
        leaveDocument(door);
        waitUntilIdle();
        ASSERT_FALSE(queue().isLibraryDead());
        EXPECT_EQ(host().failures, QStringList());
        if (door == Leaving::ChangeResolution) {
            ASSERT_TRUE(kept);
            EXPECT_TRUE(model().hasArrowTarget(kept));
            EXPECT_TRUE(kept->segmentationStuff().sessionHandle());
        } else {
            EXPECT_FALSE(model().hasArrowTarget(kept));
        }
        model().closeImage();
        waitUntilIdle();
    }

    // Where the session goes on, the patch goes, and the user hears why.
    openAnalysed();
    host().failures.clear();
    auto* patch = new RectRegion({20, 20});
    patch->registerWithModel();
    patch->rectangle().moveCornerTo({60, 50});
    const QPointer<WkRegion> removed(patch);
    run(new StarvedBeginning(patch));
    EXPECT_FALSE(model().hasArrowTarget(removed));
    EXPECT_EQ(host().failures,
              QStringList("The patch was removed because there was not enough memory for it."));
}

// An edit that the engine turned down for want of edges just as its document went, too late for the cancel,
// is told neither in a box nor in the tips over the next document, whose masks it never reached.
TEST_F(Session, AnEditRefusedAfterItsDocumentWentIsNotTold)
{
    const std::function<PelluxCommand*()> edits[] = {
        [] { return new PxCmdDespeckleSelection(&model(), PxStAssigned); },
        [] {
            return newBrushCommand(PxStForeground, {40, 30}, {50, 30}, PxSelectGlobal);
        },
    };
    for (const auto& edit : edits) {
        for (const Leaving door : {Leaving::OpenPicture, Leaving::LoadProject, Leaving::Close}) {
            SCOPED_TRACE(testing::Message() << "edit " << (&edit - edits) << ", door " << int(door));
            open();
            paint(PxStBackground, {12, 16}, {12, 48});
            host().failures.clear();
            host().tip.clear();
            queue().submit(edit());
            ASSERT_TRUE(queue().wait(QDeadlineTimer(30000)));
            leaveDocument(door);
            waitUntilIdle();
            EXPECT_EQ(host().failures, QStringList());
            EXPECT_EQ(host().tip, "");
            model().closeImage();
            waitUntilIdle();
        }
    }
}

// An analysis that ran out of memory just as its session ended, too late for the cancel, says nothing of it
// to the document that follows, whose session finds the edges afresh.
TEST_F(Session, AnAnalysisThatRanShortBeforeItsSessionEndedLeavesTheNextOneUntold)
{
    const harness::DialogAnswerer user(QMessageBox::Yes);
    const std::function<void()> doors[] = {
        [&] {
            startOpening(discPicture({50, 70}));
        },
        [&] {
            const QVariant project = model().toVariant();
            model().closeImage();
            ASSERT_TRUE(model().fromVariant(project));
        },
        // Without masks, so that no question lets the analysis finish first.
        [&] { model().setResolution(model().resolution() == 1 ? 2 : 1); },
    };
    for (const auto& leave : doors) {
        SCOPED_TRACE(&leave - doors);
        openAnalysed();
        host().failures.clear();
        queue().submit(new harness::StarvedAnalysis);
        ASSERT_TRUE(queue().wait(QDeadlineTimer(30000)));
        leave();
        waitUntilIdle();
        ASSERT_FALSE(queue().isLibraryDead());
        EXPECT_EQ(host().failures, QStringList());
        EXPECT_FALSE(model().imageSegmentationStuff()->awaitsAnotherTry());
        analyse();
        EXPECT_TRUE(model().imageSegmentationStuff()->isAnalysed());
    }

    // Where the session goes on, the user hears of it, and the edges are found again when they are needed.
    openAnalysed();
    host().failures.clear();
    run(new harness::StarvedAnalysis);
    EXPECT_EQ(host().failures.size(), 1);
    EXPECT_TRUE(model().imageSegmentationStuff()->awaitsAnotherTry());
}

// A render that found no edges to cut along, as after an analysis that ran short, just as its document went,
// too late for the cancel, is not told over the next document, whose masks it never reached.
TEST_F(Session, ARenderThatFailedAfterItsDocumentWentIsNotTold)
{
    const auto renderWithoutEdges = [&] {
        openAnalysed();
        maskDisc();
        run(new harness::StarvedAnalysis);
        ASSERT_TRUE(model().imageSegmentationStuff()->awaitsAnotherTry());
        host().failures.clear();
        queue().submit(new PxCmdGenerateMask(&model()));
    };
    for (const Leaving door : {Leaving::OpenPicture, Leaving::LoadProject, Leaving::Close}) {
        SCOPED_TRACE(int(door));
        renderWithoutEdges();
        ASSERT_TRUE(queue().wait(QDeadlineTimer(30000)));
        leaveDocument(door);
        waitUntilIdle();
        ASSERT_FALSE(queue().isLibraryDead());
        EXPECT_EQ(host().failures, QStringList());
        model().closeImage();
        waitUntilIdle();
    }

    // Where the session goes on, the user hears of it.
    renderWithoutEdges();
    waitUntilIdle();
    EXPECT_EQ(host().failures,
              QStringList("Creating Cut-out failed because the edges have not been found yet. "
                          "Press Apply in the Edge Finding options, then try again."));
}

// What this catches is mostly the sanitizers' to report.
// An analysis that the system gave no thread, for want of memory, ended the engine for the rest of the run,
// though the engine had not been called. It now fails as a cancelled one does: the values applied before it
// are applied again, the edges found before are shown again, the user is told, and the same analysis finds
// the edges once there are threads.
TEST_F(Session, AnAnalysisThatGetsNoThreadFailsAndTheEngineGoesOn)
{
    struct Door {
        const char* name;
        const char* operation;
        std::function<SegmentationStuff&()> before;
    };
    const Door doors[] = {
        {"the first of a session", "Finding Edges in Image...",
         [&]() -> SegmentationStuff& {
             open();
             return *model().imageSegmentationStuff();
         }},
        {"of new values", "Finding Edges in Image...",
         [&]() -> SegmentationStuff& {
             openAnalysed();
             return *model().imageSegmentationStuff();
         }},
        {"a patch's first", "Finding Edges in Patch...",
         [&]() -> SegmentationStuff& {
             openAnalysed();
             SegmentationStuff& own = addRectPatch({0, 0, 40, 30})->segmentationStuff();
             own.setChecked(true);
             return own;
         }},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        SegmentationStuff& state = door.before();
        waitUntilIdle();
        host().failures.clear();
        const int appliedWidth = state.edos().appliedParams().width;
        const bool analysed = state.isAnalysed();
        const qsizetype lines = state.foundEdges().lines.size();
        const PxSession* session = state.analysedHandle();
        const int newWidth = appliedWidth + 2;
        QSignalSpy dead(&queue(), &PelluxThread::deadLibrary);
        {
            const ScopedThreadRefusal noThreads;
            // As the panel's Apply does it.
            state.edos().width_.setCurrent(newWidth);
            state.edos().forEach(&WkValueB::remember);
            state.analyseImage();
            ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000));
        }
        EXPECT_TRUE(dead.isEmpty());
        EXPECT_EQ(host().failures.join('|').toStdString(),
                  std::string("Out of memory: the system could not start a thread while performing the "
                              "operation: ") +
                      door.operation);
        EXPECT_EQ(state.edos().appliedParams().width, appliedWidth);
        EXPECT_EQ(state.edos().width_.current(), newWidth) << "the panel still shows what the user chose";
        EXPECT_EQ(state.isAnalysed(), analysed);
        EXPECT_EQ(state.analysedHandle(), session);
        EXPECT_EQ(state.foundEdges().lines.size(), lines);

        state.edos().forEach(&WkValueB::remember);
        state.analyseImage();
        waitUntilIdle();
        EXPECT_TRUE(state.isAnalysed());
        EXPECT_EQ(state.edos().appliedParams().width, newWidth);
        EXPECT_GT(state.foundEdges().lines.size(), 0);
    }

    // The next try of edges that ran short, as a stroke asks for it, leaves them to the try after it.
    SegmentationStuff& image = *model().imageSegmentationStuff();
    run(new harness::StarvedAnalysis);
    ASSERT_TRUE(image.awaitsAnotherTry());
    {
        const ScopedThreadRefusal noThreads;
        image.tryAgainIfAwaited();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isIdle(); }, 10'000));
    }
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_TRUE(image.awaitsAnotherTry());
    image.tryAgainIfAwaited();
    waitUntilIdle();
    EXPECT_TRUE(image.isAnalysed());
}

TEST_F(Session, SurvivesCancelAndCloseAtAnyMoment)
{
    const harness::DialogAnswerer user(QMessageBox::Yes);
    const UnthrottledProgress everyReport;
    std::mt19937 random(GTEST_FLAG_GET(random_seed)); // The same run each time, unless asked for another.
    const auto anywhere = [&] { return QPointF(random() % 96, random() % 64); };
    const auto anyOf = [&](const auto& list) {
        return list.isEmpty() ? nullptr : list[random() % list.size()];
    };
    QObject panel;
    QObject::connect(&model(), &WkModel::sessionHasBegun, &panel,
                     [] { model().imageSegmentationStuff()->analyseImage(); });

    const auto stroke = [&](PxPixelStatus status) {
        queue().submit(newBrushCommand(status, anywhere(), anywhere(), PxSelectLocal));
    };
    const auto withPatch = [&](const std::function<void(WkRegion&)>& act) {
        if (WkRegion* patch = anyOf(model().regions()))
            act(*patch);
    };
    const std::function<void()> edits[] = {
        [&] { stroke(PxStForeground); },
        [&] { stroke(PxStBackground); },
        [&] { model().autoFillImageSlot(); },
        [&] { model().autoFillWithKeepSlot(); },
        [&] { model().cleanStatuses(PxStAssigned); },
        [&] { model().generateMaskSlot(); },
        [&] { model().revertImage(); },
        [&] { queue().submit(new PxCmdUndo(&model())); },
        [&] { queue().submit(new PxCmdRedo(&model())); },
        [&] { model().imageSegmentationStuff()->analyseImage(); },
        [&] {
            auto* patch = new RectRegion(anywhere());
            patch->registerWithModel();
            patch->rectangle().moveCornerTo(anywhere());
            patch->segmentationStuff().setChecked(random() % 2);
            patch->beginSubSession();
        },
        [&] { withPatch([](WkRegion& patch) { patch.reshaped(); }); },
        [&] { withPatch([](WkRegion& patch) { patch.setProtected(!patch.isProtected()); }); },
        [&] { withPatch([&](WkRegion& patch) { queue().submit(new PxCmdGenerateMask(&model(), &patch)); }); },
        [&] { model().removeRegion(anyOf(model().regions())); },
        [&] {
            auto* edge = new ForcedEdge(anywhere(), 3);
            edge->polygon().addVertex(anywhere());
            edge->beginEngineWork();
            edge->activate();
        },
        [&] { model().deleteActiveForcedEdgeSlot(); },
        [&] { queue().cancelCommandsSlot(); },
    };
    const std::function<void()> upheavals[] = {
        [&] { model().closeImage(); },
        [&] { startOpening(); },
        [&] { model().setResolution(1 << random() % 3); },
        [&] { EXPECT_TRUE(!model().sourceImage() || model().fromVariant(model().toVariant())); },
    };

    for (int step = 0; step < 1500; ++step) {
        if (!model().sourceImage())
            startOpening();
        else if (random() % 40 == 0)
            upheavals[random() % std::size(upheavals)]();
        else if (host().windowEnabled)
            edits[random() % std::size(edits)]();
        for (int finishes = random() % 4; finishes > 0 && !queue().isIdle(); --finishes)
            deliverNextFinish();
        ASSERT_FALSE(queue().isLibraryDead()) << "at step " << step;
    }

    startOpening();
    expectWorkingDocument({96, 64});
}

} // namespace
