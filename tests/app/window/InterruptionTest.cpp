// Gestures and engine work that something else cuts into.

#include "app/harness/ScriptedCommand.h"
#include "app/window/Hands.h"
#include "app/window/WindowFixture.h"
#include "files/FileHost.h"
#include "image/NamedImage.h"
#include "panels/colour/ColourWorkspace.h"
#include "tools/WkTool.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <future>
#include <memory>

namespace {

// Each test begins with a window up and a document open. The pointer and keyboard live in one
// member, so a button pressed by one call stays down through keys, checks and event handling until
// the test itself releases it.
class Interruption : public WindowFixture {
protected:
    void SetUp() override
    {
        start();
        open();
    }

    // Leaves the button down, so the caller decides what cuts in before the release. The move goes
    // by way of the midpoint, taken in image coordinates: from {10, 10} to {40, 30} it passes {25,
    // 20}.
    void startDrag(const ImagePointF& from, const ImagePointF& to)
    {
        hands.press(canvas(), onCanvas(from));
        hands.moveTo(canvas(), onCanvas((from + to) / 2));
        hands.moveTo(canvas(), onCanvas(to));
    }

    void clickCorners(const QList<ImagePointF>& corners)
    {
        for (const ImagePointF& corner : corners)
            hands.click(canvas(), onCanvas(corner));
    }

    // Tests a single bit of the status, so the answer does not depend on what else is set for that
    // pixel.
    static bool hasEdgeMarkAt(const ImagePointF& point) { return model().statusAt(point) & PxStForcedEdge; }

    Hands hands;
};

TEST_F(Interruption, ADragWhoseReleaseIsLostLeavesNothingBehind)
{
    const harness::DialogAnswerer user;
    const std::pair<const char*, QKeyCombination> cases[] = {
        {"Keep Exact Brush", Qt::Key_1},
        {"Rectangle Patch", Qt::Key_1},
        {"Keep Exact Brush", Qt::CTRL | Qt::Key_O},
        {"Rectangle Patch", Qt::CTRL | Qt::Key_O},
        {"Zoom Tool", Qt::CTRL | Qt::Key_O},
    };
    for (const auto& [tool, key] : cases) {
        SCOPED_TRACE(tool + (' ' + QKeySequence(key).toString().toStdString()));
        // Each round starts from the workspace tab, whatever the key of the round before brought
        // up.
        window().showWorkspaceTab();
        choose(tool);
        startDrag({10, 10}, {40, 30});
        // The tools leave their traces in different places: a brushing, a region or a zoom
        // rectangle. One of them has to be there now, or finding all three empty after the key
        // would prove nothing.
        ASSERT_TRUE(!model().brushings().isEmpty() || !model().regions().isEmpty() || model().zoomRect());

        hands.type(key);
        EXPECT_TRUE(model().brushings().isEmpty());
        EXPECT_TRUE(model().regions().isEmpty());
        EXPECT_FALSE(model().zoomRect());
        // The release comes only after the checks, so it is the key that must have ended the drag.
        // Coming late, the release must not commit anything either, which the pristine document
        // shows once the engine has settled.
        hands.release();
        settle();
        EXPECT_TRUE(model().isPristine());
    }
}

TEST_F(Interruption, AReleaseThatTheToolkitNoLongerSendsToTheCanvasStillEndsTheStroke)
{
    choose("Keep Exact Brush");
    startDrag({10, 10}, {40, 30});
    // Hidden and shown again, the canvas is no longer the widget that the toolkit gives the release to.
    canvas().hide();
    canvas().show();
    hands.release();
    settle();
    EXPECT_TRUE(model().brushings().isEmpty());
    // {25, 20} is the midpoint of the drag, so the stroke was carried out and not merely dropped
    // from the list of brushings.
    EXPECT_EQ(model().statusAt({25, 20}), PxStForeground);
    EXPECT_EQ(WkTool::currentTool()->buttonState(), WkTool::ButtonState::Up);
}

// A picture that a download brings in the middle of a stroke is turned away in words: it would replace the
// document under the stroke, or ask about unsaved work in a box that takes the release, and the stroke too.
TEST_F(Interruption, APictureThatArrivesInMidStrokeIsTurnedAwayAndTheStrokeGoesOn)
{
    // Discard would let the new picture in if a box did ask, and the size check below would then
    // fail as well as the check for boxes.
    const harness::DialogAnswerer user(QMessageBox::Discard);
    choose("Keep Exact Brush");
    // The rounds differ in what is at stake: the first stroke starts on a pristine document, the
    // second on one that holds the first. Rows 10 and 40 lie apart, so that the status read at
    // {25, 40} comes from the second stroke.
    for (const double y : {10.0, 40.0}) {
        SCOPED_TRACE(model().isPristine() ? "nothing to lose" : "work to lose");
        startDrag({10, y}, {40, y});
        // Otherwise the words left by the round before could pass for the answer to this picture.
        window().statusBar()->clearMessage();
        FileHost::current().receiveImage(
            NamedImage(QImage(30, 20, QImage::Format_ARGB32), QUrl("https://example.com/late.png")));
        EXPECT_EQ(window().statusBar()->currentMessage().toStdString(),
                  "Busy - late.png was not opened. Please try again in a moment.");
        hands.release();
        settle();

        EXPECT_TRUE(user.boxes().isEmpty());
        ASSERT_TRUE(model().sourceImage());
        EXPECT_EQ(model().sourceImage()->size(), harness::discPicture().size());
        EXPECT_EQ(model().statusAt({25, y}), PxStForeground);
    }
}

TEST_F(Interruption, AChangeOfToolInMidStrokeGivesTheActivePatchBack)
{
    choose("Rectangle Patch");
    startDrag({50, 10}, {80, 40});
    hands.release();
    choose("Keep Exact Brush");
    startDrag({10, 10}, {20, 30});
    // Starting the brush stroke has taken the active state from the patch. This must hold here, or
    // the last check would pass without anything having been given back.
    ASSERT_FALSE(model().activeRegion());

    hands.type(Qt::Key_H);
    hands.release();
    EXPECT_EQ(WkTool::currentTool()->name(), "Hand Tool");
    EXPECT_TRUE(model().activeRegion());
}

TEST_F(Interruption, AMovedPatchErasesTheOutlineThatABrushStillShowedAtItsOldPlace)
{
    choose("Rectangle Patch");
    startDrag({10, 10}, {30, 30});
    hands.release();
    settle();
    // The press lands in the middle of the patch, which spans 10 to 30 both ways, so the drag
    // moves it by {50, 20}. Its old centre at {20, 20} is then outside the shape.
    startDrag({20, 20}, {70, 40});

    // Anything repainted before the new outline has arrived is repainted with the old one.
    const QObject listener;
    ImageRectF repainted;
    // Every finished command empties the collected area, so what remains at the end was repainted
    // after the last of them.
    QObject::connect(PelluxThread::instance(), &PelluxThread::commandFinished, &listener,
                     [&] { repainted = {}; });
    QObject::connect(&model(), &WkModel::rectDirty, &listener,
                     [&](const ImageRectF& rect) { repainted |= rect; });
    hands.type(Qt::Key_K);
    hands.release();
    settle();
    // The rectangle runs from 11 to 29, one unit inside the old outline on each side, which keeps
    // the check clear of rounding at the border.
    EXPECT_TRUE(repainted.contains(ImageRectF(11, 11, 18, 18)));
    EXPECT_FALSE(model().activeRegion()->shape()->contains({20, 20}));
}

TEST_F(Interruption, AHighlightFromBeforeAPatchWasPickedIsErasedEverywhere)
{
    choose("Rectangle Patch");
    startDrag({10, 10}, {30, 30});
    hands.release();
    // With no patch active, the sampler's highlight is not tied to one. The patch is activated
    // only once the highlight is there, and the first repaint must still cover the whole image,
    // not just that patch.
    model().setActiveRegion(nullptr);
    choose("Color Sampler");
    clickCorners({{80, 50}});
    model().statusArray()->waitForHighlight();
    ASSERT_TRUE(model().statusArray()->hasHighlight());
    model().regions().first()->activate();

    const QSignalSpy repaints(&model(), &WkModel::rectDirty);
    window().colourWorkspace()->unHighlight();
    ASSERT_FALSE(repaints.isEmpty());
    EXPECT_EQ(repaints.first().first().value<ImageRectF>(), model().imageRect());
}

TEST_F(Interruption, AStraightStrokeLeavesNoPaintInTheMargin)
{
    choose("Keep Exact Brush");
    const auto colourInMargin = [] { return canvas().grab().toImage().pixelColor(onCanvas({40, 65})); };
    const QColor clean = colourInMargin();
    // QImage gives an invalid colour for a point outside it, and two invalid colours compare
    // equal. This makes sure that the sampled point is on the canvas.
    ASSERT_TRUE(clean.isValid());

    hands.hold(Qt::Key_Shift);
    hands.press(canvas(), onCanvas({10, 63}));
    hands.moveTo(canvas(), onCanvas({80, 63}));
    // Read with the button still down, so it is the preview of the stroke that is checked. The
    // sample lies two units below the stroke's row, 65 against 63.
    EXPECT_EQ(colourInMargin(), clean);
    hands.release();
    hands.hold(Qt::Key_unknown);
}

TEST_F(Interruption, DeletingAForcedEdgeDoesNotStampAHalfDrawnOne)
{
    choose("Forced Edge Tool");
    clickCorners({{10.5, 10.5}});
    hands.doubleClick(canvas(), onCanvas({80.5, 10.5}));
    settle();
    ASSERT_TRUE(hasEdgeMarkAt({40.5, 10.5}));

    // Two single clicks leave this edge open, whereas the first edge was ended by a double click.
    clickCorners({{10.5, 50.5}, {80.5, 50.5}});
    hands.type(Qt::Key_Delete);
    settle();
    EXPECT_FALSE(hasEdgeMarkAt({40.5, 10.5}));
    EXPECT_FALSE(hasEdgeMarkAt({40.5, 50.5}));

    // The double click ends the open edge. The mark at {40.5, 50.5}, between its first two
    // corners, shows that Delete took the finished edge and left this one to be drawn on.
    hands.doubleClick(canvas(), onCanvas({80.5, 30.5}));
    settle();
    EXPECT_TRUE(hasEdgeMarkAt({40.5, 50.5}));
}

TEST_F(Interruption, AHalfDrawnObjectIsNotPickedRenderedOrSaved)
{
    maskDisc();
    choose("Create Cut-Out");
    const QImage cutout = model().cutoutImage()->copy();

    for (const char* tool : {"Forced Edge Tool", "Polygon Patch"}) {
        SCOPED_TRACE(tool);
        choose(tool);
        clickCorners({{20, 30}, {80, 30}, {50, 60}});
        // The unfinished object is already among the arrow targets, so the checks below are about
        // its being passed over, not about its being absent.
        ASSERT_EQ(model().arrowTargets().size(), 1);

        // {50, 30} lies on the side between the first two corners, {20, 30} and {80, 30}.
        emit canvas().activateArrowTargetAt({50, 30});
        EXPECT_FALSE(model().activeArrowTarget());
        choose("Create Cut-Out");
        EXPECT_TRUE(*model().cutoutImage() == cutout);

        ASSERT_TRUE(window().fileHandler()->writeProjectFile(path("project")));
        window().fileHandler()->loadProject();
        settle();
        // The loaded document has no arrow targets, which also lets the second tool start from
        // none and count one.
        EXPECT_TRUE(model().arrowTargets().isEmpty());
    }
}

// As when the desktop session ends: no close event comes first.
TEST_F(Interruption, TheWindowCanBeDestroyedInTheMiddleOfWork)
{
    maskDisc();
    choose("Rectangle Patch");
    startDrag({50, 10}, {80, 40});
    hands.release();
    {
        const harness::QueueBlocker busy;
        action("Create Cut-Out").trigger();
        action("Patch Brush").trigger();
        startDrag({10, 50}, {30, 50});
        hands.release();
        action("Polygon Patch").trigger();
        clickCorners({{10, 10}, {30, 10}});
        // The three are the rectangle, the patch brush's stroke and the polygon that is still
        // open.
        ASSERT_EQ(model().regions().size(), 3);
    }
    // Nothing settles between the end of the blocker and this line, so the window can go while the
    // queued work is still waiting or running. The engine and the current tool must go with it.
    delete &window();
    EXPECT_FALSE(PelluxThread::instance());
    EXPECT_FALSE(WkTool::currentTool());
}

// The window waits for what the engine must finish before it goes, and events are handled meanwhile: a
// picture that a download brings then must not open a document in a window that is closing.
TEST_F(Interruption, APictureThatArrivesWhileTheWindowClosesIsNotOpened)
{
    // The engine's work ends only once the picture has come, so that it comes while the window waits to
    // close.
    struct Arrival {
        std::promise<void> came;
        bool whileClosing = false;
    };
    // Shared with the timer's callback, so that it lives as long as either needs it.
    const auto arrival = std::make_shared<Arrival>();
    auto* job = new harness::ScriptedCommand("to be finished");
    // The wait has a limit of ten seconds: if the picture never came, the test would fail at its
    // checks instead of hanging.
    job->work = [came = arrival->came.get_future().share()] { came.wait_for(std::chrono::seconds(10)); };
    PelluxThread::instance()->submit(job, true);
    // A timer of zero fires when events are next handled, which is during the wait inside close().
    QTimer::singleShot(0, [arrival] {
        const PelluxThread* engine = PelluxThread::instance();
        // Noted before the picture is delivered and the job let go, as the engine may be idle
        // right after.
        arrival->whileClosing = engine && !engine->isIdle();
        FileHost::current().receiveImage(
            NamedImage(QImage(30, 20, QImage::Format_ARGB32), QUrl("https://example.com/late.png")));
        arrival->came.set_value();
    });
    const harness::DialogAnswerer user(QMessageBox::Discard);
    EXPECT_TRUE(window().close());
    EXPECT_TRUE(arrival->whileClosing) << "the picture came after the engine's work had ended";
    EXPECT_FALSE(model().sourceImage());
    EXPECT_TRUE(PelluxThread::instance()->isIdle());
}

} // namespace

// A picture pasted as a file in the middle of a stroke is read, turned away in words, and the stroke goes on
// to its release: the document's own file, and another.
TEST_F(Interruption, APicturePastedInMidStrokeIsTurnedAwayAndTheStrokeEndsAtItsRelease)
{
    const QTemporaryDir folder;
    const QString other = folder.filePath("other.png");
    QImage holed(30, 20, QImage::Format_ARGB32);
    holed.fill(QColor(200, 100, 50, 128));
    ASSERT_TRUE(holed.save(other));
    const harness::DialogAnswerer user(QMessageBox::Discard);
    // The other picture measures 30 by 20, so the size check tells it from the document's own.
    for (const QString& pasted : {other, path("disc.png")}) {
        SCOPED_TRACE(pasted.toStdString());
        choose("Blend Exact Brush");
        hands.press(canvas(), onCanvas({25, 10}));
        QGuiApplication::clipboard()->setText(QUrl::fromLocalFile(pasted).toString());
        hands.type(Qt::CTRL | Qt::Key_V);
        hands.release();
        settle();

        EXPECT_TRUE(user.boxes().isEmpty());
        EXPECT_EQ(model().sourceImage()->size(), harness::discPicture().size());
        EXPECT_TRUE(model().brushings().isEmpty()) << "a stroke is left on the canvas";
        EXPECT_EQ(model().statusAt({25, 10}), PxStComplex);
    }
}
