// A seeded random walk through the real window. ORVALE_WALK_SEED and ORVALE_WALK_STEPS choose another walk
// than the short one that every test run takes; `make walk` takes a long one under the sanitizers.
//
// A seed fixes the user's moves, but not how far the engine has got when a hasty user makes the next one. The
// moves that were really made are on standard output.

#include "app/harness/ScriptedCommand.h"
#include "app/window/RandomUser.h"
#include "app/window/WindowFixture.h"
#include "common/FailingAllocations.h"
#include "document/ForcedEdge.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "files/FileWrite.h"
#include "panels/ViewOptions.h"
#include "support/FileTypes.h"
#include "tools/PolygonTool.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSemaphore>

#include <atomic>
#include <optional>
#include <unistd.h>

namespace {

constexpr int DefaultSeed = 1;
constexpr int DefaultSteps = 300;
/// A step that takes this long has hung, and the alarm ends the process.
constexpr unsigned HangSeconds = 120;

constexpr int StepsAtOnePace = 12;
constexpr int ChecksBetweenReloads = 80;
constexpr int ChecksBetweenRepaints = 4;
constexpr int ChecksBetweenUndoes = 6;
constexpr int ChecksBetweenReopens = 40;
constexpr int WritesBetweenStarvedOnes = 5;

int fromEnvironment(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

/// Every step when the list is empty.
std::function<bool(int)> stepsIn(const QString& list)
{
    QList<std::pair<int, int>> ranges;
    for (const QString& range : list.split(',', Qt::SkipEmptyParts))
        ranges.append({range.section('-', 0, 0).toInt(), range.section('-', -1).toInt()});
    return [ranges](int step) {
        return ranges.isEmpty() || std::ranges::any_of(ranges, [step](const std::pair<int, int>& range) {
                   return range.first <= step && step <= range.second;
               });
    };
}

/// Compared in blocks: a thin line is smoothed a little differently where a repaint has cut it.
bool lookAlike(const QImage& first, const QImage& second)
{
    constexpr int BlockSide = 8;
    constexpr int Tolerance = 32;
    if (first == second)
        return true;
    const auto inBlocks = [](const QImage& image) {
        return image.scaled(image.size() / BlockSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage a = inBlocks(first), b = inBlocks(second);
    return std::equal(a.bits(), a.bits() + a.sizeInBytes(), b.bits(),
                      [](int x, int y) { return std::abs(x - y) <= Tolerance; });
}

class RandomWalk : public WindowFixture {
protected:
    RandomWalk()
    {
        // Whoever waits for the engine, as saving does, must not wait for ever.
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                         &connections_, [this] {
                             if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget())
                                 stall_.reset();
                         });
    }
    ~RandomWalk() override
    {
        alarm(0);
        FileWrite::setSeam({});
    }

    void walk(int seed, int steps, const std::function<bool(int)>& isMade = stepsIn({}))
    {
        dice_.reseed(seed, 0);
        RandomUser user(dice_, QDir(path({})));
        user_ = &user;
        meddleWithWrites();
        start();
        for (int step = 1; step <= steps && !HasFailure(); ++step) {
            if (!isMade(step))
                continue;
            alarm(HangSeconds);
            dice_.reseed(seed, step);
            RandomUser::note(QString("-- %1").arg(step));
            if (dice_.oneIn(StepsAtOnePace))
                changePace();
            user.step();
            finishStep(user);
        }
        user.letGo();
        stall_.reset();
        FileWrite::setSeam({});
        user_ = nullptr;
    }

private:
    /// The user waits for the engine, or does not; or the engine is stuck in a long command.
    enum class Pace { Patient, Hasty, Stalled };

    void changePace()
    {
        stall_.reset();
        pace_ = dice_.oneOf<Pace>({Pace::Patient, Pace::Patient, Pace::Hasty, Pace::Stalled});
        RandomUser::note(QStringList{"patient", "hasty", "stalled"}.at(static_cast<int>(pace_)));
        if (pace_ == Pace::Stalled)
            stall_.emplace();
    }

    /// The files that a move writes or reads may meet a second request, or find no memory. What the move
    /// did is checked once it has ended.
    void meddleWithWrites()
    {
        FileWrite::setSeam([this](const std::function<void()>& write) {
            struct Count {
                std::atomic<int>& writes;
                explicit Count(std::atomic<int>& writes) : writes(writes) { ++writes; }
                ~Count() { --writes; }
            } count(writes_);
            if (writes_ > 1) {
                nestedWrites_ = true;
                return write();
            }
            bool starve = false;
            QSemaphore answered;
            QMetaObject::invokeMethod(
                &connections_,
                [&] {
                    starve = beforeWrite();
                    answered.release();
                },
                Qt::QueuedConnection);
            answered.acquire();
            if (!starve)
                return write();
            const StarvedThread starved;
            write();
        });
    }

    /// On the window's thread, while the write waits.
    bool beforeWrite()
    {
        if (checking_ || !user_)
            return false;
        if (dice_.oneIn(WritesBetweenStarvedOnes)) {
            RandomUser::note("  the write finds no memory");
            starved_ = true;
            return true;
        }
        if (dice_.oneIn(2))
            user_->interruptWrite();
        return false;
    }

    void finishStep(RandomUser& user)
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(nestedWrites_.exchange(false)) << "A file was written while another was";
        letCloseGoOn(user);
        restartAfterQuit(user);
        // Nothing can be done to a disabled window but to wait.
        if (pace_ != Pace::Patient && window().isEnabled())
            return;

        settleFully();
        // A close that came during a write goes on once it has ended.
        if (restartAfterQuit(user))
            return;
        checkWindow();
        if (dice_.oneIn(ChecksBetweenRepaints))
            checkCanvasIsUpToDate();
        if (restartAfterQuit(user))
            return;
        const bool mayBeDrawing = user.isButtonDown() || qobject_cast<PolygonTool*>(WkTool::currentTool());
        if (!model().sourceImage() || mayBeDrawing)
            return;
        const QScopedValueRollback checking(checking_, true);
        checkDocument();
        checkOutputIsCurrent();
        if (dice_.oneIn(ChecksBetweenUndoes) && !closedMeanwhile())
            checkUndoAndRedo();
        if ((std::exchange(starved_, false) || dice_.oneIn(ChecksBetweenReopens)) && !closedMeanwhile())
            checkSavedProjectReopens();
        if (dice_.oneIn(ChecksBetweenReloads) && !closedMeanwhile())
            checkProjectReloads();
        restartAfterQuit(user);
    }

    /// An output that claims to show the masks as they are is rendered again the same, and the render is no
    /// change.
    static void checkOutputIsCurrent()
    {
        const std::optional<QImage> shown = currentCutout();
        if (!shown)
            return;
        RandomUser::note("create the cut-out again");
        const int changes = window().fileHandler()->changesSinceProjectSaved();
        window().windowActions().createCutout->trigger();
        settleFully();
        if (closedMeanwhile())
            return;
        EXPECT_TRUE(*model().cutoutImage() == *shown)
            << "The cut-out on show was not of the masks as they are";
        EXPECT_EQ(window().fileHandler()->changesSinceProjectSaved(), changes);
    }

    /// The cut-out on show, where it claims to be of the masks as they are and can be rendered again.
    static std::optional<QImage> currentCutout()
    {
        const PelluxThread& queue = *PelluxThread::instance();
        const unsigned mark = lastCutoutSubmissionCount();
        if (outputContent() != OutputContent::Cutout || forcedEdgesChanged() ||
            !window().windowActions().createCutout->isEnabled() ||
            queue.numCmdsSubmitted() - mark != queue.voidedSince(mark))
            return std::nullopt;
        return model().cutoutImage()->copy();
    }

    /// A document opened from a project with a current cut-out shows that cut-out, and renders it again.
    static void expectToRenderAgain(const QImage& cutout)
    {
        RandomUser::note("  and create its cut-out again");
        EXPECT_TRUE(*model().cutoutImage() == cutout) << "The project holds another cut-out than it showed";
        QAction& createCutout = *window().windowActions().createCutout;
        ASSERT_TRUE(createCutout.isEnabled());
        createCutout.trigger();
        settleFully();
        if (closedMeanwhile())
            return;
        EXPECT_TRUE(*model().cutoutImage() == cutout) << "The project renders another cut-out than it showed";
    }

    /// Undo and then redo give back the masks.
    static void checkUndoAndRedo()
    {
        const WindowActions& actions = window().windowActions();
        if (!actions.undo->isEnabled())
            return;
        RandomUser::note("undo and redo");
        const QImage before = statuses().copy();
        const unsigned undos = model().numUndo();
        actions.undo->trigger();
        settleFully();
        if (closedMeanwhile())
            return;
        EXPECT_EQ(model().numUndo() + 1, undos);
        ASSERT_TRUE(actions.redo->isEnabled());
        actions.redo->trigger();
        settleFully();
        if (closedMeanwhile())
            return;
        EXPECT_EQ(model().numUndo(), undos);
        EXPECT_TRUE(statuses() == before) << "Undo and redo changed the masks";
    }

    /// A close that came during a write goes on within a few tenths of a second of the window being free,
    /// unless the user keeps the work; the next move waits for it.
    static void letCloseGoOn(RandomUser& user)
    {
        constexpr int LongestWait = 1000;
        if (!user.takeCloseDuringWrite())
            return;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < LongestWait && OvMainWindow::instance() && window().isVisible())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    bool restartAfterQuit(RandomUser& user)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (OvMainWindow::instance())
            return false;
        RandomUser::note("restart");
        user.letGo();
        quit();
        start();
        return true;
    }

    /// A close that came during a write goes on once the window is free, which may be in a check.
    static bool closedMeanwhile() { return !OvMainWindow::instance() || !window().isVisible(); }

    /// What the engine's last command sets off may submit another. A window that quits takes its engine.
    static void settleFully()
    {
        const auto queue = [] { return PelluxThread::instance(); };
        do {
            QCoreApplication::processEvents();
            if (queue())
                queue()->waitUntilIdle();
            QCoreApplication::processEvents();
        } while (queue() && !queue()->isIdle() && !queue()->isLibraryDead());
    }

    static void checkWindow()
    {
        EXPECT_FALSE(PelluxThread::instance()->isLibraryDead());
        EXPECT_TRUE(PelluxThread::instance()->isOpen());
        EXPECT_TRUE(window().isEnabled());
        EXPECT_FALSE(QGuiApplication::overrideCursor());
        ASSERT_TRUE(WkTool::currentTool());
        EXPECT_TRUE(WkTool::currentTool()->isAllowed());
        EXPECT_TRUE(WkTool::currentTool()->action()->isChecked());

        const WindowActions& actions = window().windowActions();
        EXPECT_FALSE(actions.cancel->isEnabled());
        EXPECT_EQ(actions.undo->isEnabled(), model().numUndo() > 0);
        EXPECT_EQ(actions.createCutout->isEnabled(), model().isReadyForCutout());
        EXPECT_EQ(actions.close->isEnabled(), model().sourceImage() != nullptr);
        EXPECT_EQ(model().protectAction()->isChecked(),
                  model().activeRegion() && model().activeRegion()->isProtected());
        EXPECT_TRUE(model().sourceImage() || model().arrowTargets().isEmpty());
    }

    /// Whatever has changed must have asked for its repaint.
    static void checkCanvasIsUpToDate()
    {
        model().statusArray()->waitForHighlight();
        settleFully();
        if (closedMeanwhile())
            return;
        const QRect area =
            canvas().visibleRegion().boundingRect().translated(canvas().mapTo(&window(), QPoint()));
        const auto onScreen = [&] {
            return window().screen()->grabWindow(window().winId()).toImage().copy(area);
        };
        const QImage before = onScreen();
        canvas().repaint();
        const QImage after = onScreen();
        if (!lookAlike(before, after)) {
            before.save("walk-shown.png");
            after.save("walk-repainted.png");
            FAIL() << "The canvas is out of date: see walk-*.png in " << qPrintable(QDir::currentPath());
        }
    }

    static void checkDocument()
    {
        ASSERT_TRUE(model().rootSession());
        ASSERT_EQ(statuses().size(), model().workingSize());
        EXPECT_TRUE(model().brushings().isEmpty()) << "A stroke is left on the canvas";
        EXPECT_FALSE(model().zoomRect());
        EXPECT_EQ(withoutDrafts(model().arrowTargets()), model().arrowTargets());
        const QComboBox* resolution = window().findChild<ViewOptions*>()->resolutionBox();
        EXPECT_EQ(resolution->currentText(), QString("1:%1").arg(model().resolution()));
        EXPECT_TRUE(!model().activeArrowTarget() || model().hasArrowTarget(model().activeArrowTarget()));
        expectMarksAt(PxStMarks, {});

        QRegion protectedPixels;
        for (WkRegion* patch : model().regions()) {
            EXPECT_TRUE(patch->segmentationStuff().sessionHandle()) << "A patch has no sub-session";
            if (patch->isProtected())
                protectedPixels += pixelsOf(patch->maskImage());
        }
        expectMarksAt(PxStProtected, protectedPixels);

        // A reshaped edge keeps its old marks until they are needed.
        if (WkTool::currentTool()->name() == "Select Tool")
            return;
        QRegion edgePixels;
        for (ForcedEdge* edge : model().forcedEdges()) {
            edgePixels += pixelsOf(edge->selectionImage());
            edge->dropSelection();
        }
        expectMarksAt(PxStForcedEdge, edgePixels);
    }

    void checkProjectReloads()
    {
        // Often with a cut-out of the masks as they are, which the project renders again.
        QAction& createCutout = *window().windowActions().createCutout;
        if (createCutout.isEnabled() && dice_.oneIn(2)) {
            RandomUser::note("create the cut-out");
            createCutout.trigger();
            settleFully();
            if (closedMeanwhile())
                return;
        }
        RandomUser::note("save and reload");
        ASSERT_TRUE(
            window().fileHandler()->writeProjectFile(path("reloaded." + projectFileType().extension)));
        const QImage savedStatuses = statuses().copy();
        const QImage savedCutout = model().cutoutImage()->copy();
        const std::optional<QImage> current = currentCutout();
        const qsizetype savedObjects = model().arrowTargets().size();

        window().fileHandler()->loadProject();
        settleFully();
        if (closedMeanwhile())
            return;
        EXPECT_TRUE(statuses() == savedStatuses);
        EXPECT_TRUE(*model().cutoutImage() == savedCutout);
        EXPECT_EQ(model().arrowTargets().size(), savedObjects);
        EXPECT_EQ(window().fileHandler()->changesSinceProjectSaved(), 0);
        if (current)
            expectToRenderAgain(*current);
    }

    /// A project that is said to hold the work as it is reopens to the same masks and objects, and the same
    /// cut-out where the one on show was current.
    void checkSavedProjectReopens()
    {
        FileHandler& files = *window().fileHandler();
        if (files.projectPath().isEmpty() || files.changesSinceProjectSaved() != 0 ||
            !QFile::exists(files.projectPath()))
            return;
        RandomUser::note("reopen the saved project");
        const QImage savedStatuses = statuses().copy();
        const std::optional<QImage> current = currentCutout();
        const qsizetype savedObjects = model().arrowTargets().size();
        files.loadProject();
        settleFully();
        if (closedMeanwhile())
            return;
        EXPECT_TRUE(statuses() == savedStatuses) << "The project said to be saved holds other masks";
        EXPECT_EQ(model().arrowTargets().size(), savedObjects);
        if (current)
            expectToRenderAgain(*current);
    }

    static const QImage& statuses() { return model().statusArray()->statusImage(); }

    /// Transparent pixels have no status, and take no marks.
    static void expectMarksAt(PxPixelStatus marks, const QRegion& pixels)
    {
        const QRegion marked = pixelsOf(&statuses(), marks);
        const QRegion expected = pixels & pixelsOf(&statuses(), PxStClasses);
        EXPECT_TRUE(marked.xored(expected).isEmpty())
            << "Marks " << int(marks) << " are missing in " << qPrintable(QDebug::toString(expected - marked))
            << " and left over in " << qPrintable(QDebug::toString(marked - expected));
    }

    /// Where an 8-bit map, which may be null and is placed by its offset, has any of the bits.
    static QRegion pixelsOf(const QImage* map, uchar bits = 0xff)
    {
        QRegion pixels;
        for (int y = 0; map && y < map->height(); ++y) {
            const uchar* row = map->constScanLine(y);
            for (int x = 0; x < map->width(); ++x) {
                if (row[x] & bits)
                    pixels += QRect(map->offset() + QPoint(x, y), QSize(1, 1));
            }
        }
        return pixels;
    }

    Dice dice_;
    RandomUser* user_ = nullptr;
    std::atomic<int> writes_ = 0;
    std::atomic<bool> nestedWrites_ = false;
    bool checking_ = false;
    bool starved_ = false;
    Pace pace_ = Pace::Patient;
    std::optional<harness::QueueBlocker> stall_;
    QObject connections_;
};

TEST_F(RandomWalk, NothingThatAUserDoesBreaksTheEditor)
{
    walk(fromEnvironment("ORVALE_WALK_SEED", DefaultSeed), fromEnvironment("ORVALE_WALK_STEPS", DefaultSteps),
         stepsIn(qEnvironmentVariable("ORVALE_WALK_ONLY")));
}

} // namespace
