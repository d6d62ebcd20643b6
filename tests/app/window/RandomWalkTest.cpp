// A seeded random walk through the real window. ORVALE_WALK_SEED and ORVALE_WALK_STEPS choose another walk
// than the short one that every test run takes; `make walk` takes a long one under the sanitizers.
//
// A seed fixes the user's moves, but not how far the engine has got when a hasty user makes the next one. The
// moves that were really made are on standard output.

#include "app/harness/ScriptedCommand.h"
#include "app/window/RandomUser.h"
#include "app/window/WindowFixture.h"
#include "panels/ViewOptions.h"
#include "support/FileTypes.h"
#include "tools/PolygonTool.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QScreen>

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

int fromEnvironment(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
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
    ~RandomWalk() override { alarm(0); }

    void walk(int seed, int steps)
    {
        dice_.reseed(seed, 0);
        RandomUser user(dice_, QDir(path({})));
        start();
        for (int step = 1; step <= steps && !HasFailure(); ++step) {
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

    void finishStep(RandomUser& user)
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!OvMainWindow::instance()) {
            RandomUser::note("restart");
            user.letGo();
            quit();
            start();
        }
        // Nothing can be done to a disabled window but to wait.
        if (pace_ != Pace::Patient && window().isEnabled())
            return;

        settleFully();
        checkWindow();
        if (dice_.oneIn(ChecksBetweenRepaints))
            checkCanvasIsUpToDate();
        const bool mayBeDrawing = user.isButtonDown() || qobject_cast<PolygonTool*>(WkTool::currentTool());
        if (!model().sourceImage() || mayBeDrawing)
            return;
        checkDocument();
        if (dice_.oneIn(ChecksBetweenReloads))
            checkProjectReloads();
    }

    /// What the engine's last command sets off may submit another.
    static void settleFully()
    {
        do
            settle();
        while (!PelluxThread::instance()->isIdle() && !PelluxThread::instance()->isLibraryDead());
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
        RandomUser::note("save and reload");
        ASSERT_TRUE(
            window().fileHandler()->writeProjectFile(path("reloaded." + projectFileType().extension)));
        const QImage savedStatuses = statuses().copy();
        const QImage savedCutout = model().cutoutImage()->copy();
        const qsizetype savedObjects = model().arrowTargets().size();

        window().fileHandler()->loadProject();
        settleFully();
        EXPECT_TRUE(statuses() == savedStatuses);
        EXPECT_TRUE(*model().cutoutImage() == savedCutout);
        EXPECT_EQ(model().arrowTargets().size(), savedObjects);
        EXPECT_EQ(window().fileHandler()->changesSinceProjectSaved(), 0);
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
    Pace pace_ = Pace::Patient;
    std::optional<harness::QueueBlocker> stall_;
    QObject connections_;
};

TEST_F(RandomWalk, NothingThatAUserDoesBreaksTheEditor)
{
    walk(fromEnvironment("ORVALE_WALK_SEED", DefaultSeed),
         fromEnvironment("ORVALE_WALK_STEPS", DefaultSteps));
}

} // namespace
