#include "app/harness/Processes.h"
#include "shell/RoomToDraw.h"
#include "shell/RunApplication.h"
#include "support/SettingsMirror.h"
#include "support/StartUp.h"
#include "support/ThreadStart.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLockFile>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <typeinfo>
#include <vector>

// A window whose contents found no room was painted all the same, with painters that had no engine, and
// the style's frame of a group box took that engine as given: the run ended with a segmentation fault
// instead of its status and its words.
TEST(ShortOfRoom, AWindowThatFindsNoRoomToDrawEndsTheRunWithItsStatusAndWords)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const rlim_t room = rlim_t(24) << 20;
    const auto draw = [room](QSize size) {
        const DrawWhereThereIsRoom check;
        QGroupBox box("Keep");
        box.resize(size);
        // Not drawn yet: nothing is found wanting, and a picture of it is drawn elsewhere.
        if (!windowHasRoomToDraw(box) || box.grab().isNull())
            std::_Exit(EXIT_FAILURE);
        // As the application keeps them: the toolkit may fill a large window on them.
        if (!keepToolkitThreads())
            std::_Exit(EXIT_FAILURE);
        harness::capAddressSpace(room);
        box.show();
        if (!QTest::qWaitForWindowExposed(&box))
            std::_Exit(EXIT_FAILURE);
        box.repaint();
        std::_Exit(windowHasRoomToDraw(box) ? EXIT_SUCCESS : EXIT_FAILURE);
    };
    const harness::OneArenaInFreshChildren oneArena;
    // Four bytes a pixel: 2 MB fit in the room, 48 MB do not.
    EXPECT_EXIT(draw({800, 600}), testing::ExitedWithCode(EXIT_SUCCESS), "");
    EXPECT_EXIT(draw({4000, 3000}), testing::ExitedWithCode(ExitOutOfMemory),
                "orvale: out of memory: there was no room to draw the window\n");
}

namespace {

/// A group box that counts the paints that reach it.
class CountedBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        QGroupBox::paintEvent(event);
    }
};

/// Whether the title of `window` says that it has no room to be drawn.
bool toldOfNoRoom(const QWidget& window)
{
    return window.windowTitle().contains("not enough memory to draw");
}

/// Ends the child with a failure and its reason.
[[noreturn]] void failChild(const char* reason)
{
    std::fprintf(stderr, "%s\n", reason);
    std::_Exit(EXIT_FAILURE);
}

/// Shows the window, with the toolkit's threads kept as the application keeps them, and draws it once.
void showDrawn(QWidget& window)
{
    if (!keepToolkitThreads())
        failChild("no toolkit threads");
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        failChild("never shown");
    window.repaint();
}

} // namespace

// A window that had been drawn and then found no room, as a larger window does while the engine holds most of
// the memory, ended the run with 11 and took the unsaved work with it. Its paints are now held back until it
// finds room again, once it is made smaller or once the memory is given back.
TEST(ShortOfRoom, AWindowThatLosesItsRoomMidSessionWaitsAndIsDrawnOnceRoomComesBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Made larger, its contents find no room; or they keep theirs, and what the painting itself takes is
    // not to be had.
    enum class RoomLost { WindowMadeLarger, NothingLeftToPaintWith };
    enum class RoomComesBack { WindowMadeSmaller, MemoryGivenBack };
    // As the application retitles its window when the document's name or its modified mark changes.
    enum class Title { Kept, ChangedWhileWaiting };
    const auto loseRoom = [](RoomLost lost, RoomComesBack back, Title title = Title::Kept) {
        const DrawWhereThereIsRoom check;
        CountedBox box("Keep");
        box.setWindowTitle("Keep");
        box.resize(800, 600);
        showDrawn(box);
        if (lost == RoomLost::WindowMadeLarger) {
            // Four bytes a pixel: 48 MB do not fit in the room.
            harness::capAddressSpace(rlim_t(24) << 20);
            box.resize(4000, 3000);
        } else {
            harness::capAddressSpace(rlim_t(128) << 10);
            box.update();
        }
        const auto waiting = [&check, &box] {
            const std::vector<QWidget*> windows = check.windowsWaitingForRoom();
            return std::find(windows.begin(), windows.end(), &box) != windows.end();
        };
        if (!QTest::qWaitFor(waiting, 5000))
            failChild("not held back");
        const int paintsHeldBack = box.paints;
        QTest::qWait(1500);
        if (box.paints != paintsHeldBack || !waiting())
            failChild("painted with no room");
        if (!toldOfNoRoom(box))
            failChild("the user was not told");
        const QString shownOnceDrawn = title == Title::Kept ? "Keep" : "Keep - 2";
        if (title == Title::ChangedWhileWaiting) {
            box.setWindowTitle(shownOnceDrawn);
            if (!toldOfNoRoom(box) || !box.windowTitle().startsWith(shownOnceDrawn))
                failChild("the new title does not tell of no room");
        }
        if (back == RoomComesBack::WindowMadeSmaller)
            box.resize(800, 600);
        else
            harness::liftAddressSpaceCap();
        const auto drawnAgain = [&] {
            return !waiting() && windowHasRoomToDraw(box) && box.paints > paintsHeldBack;
        };
        if (!QTest::qWaitFor(drawnAgain, 5000))
            failChild("not drawn again");
        if (box.windowTitle() != shownOnceDrawn)
            failChild("still told of no room, or not of the title it was given");
        std::_Exit(EXIT_SUCCESS);
    };
    const harness::OneArenaInFreshChildren oneArena;
    EXPECT_EXIT(loseRoom(RoomLost::WindowMadeLarger, RoomComesBack::WindowMadeSmaller),
                testing::ExitedWithCode(EXIT_SUCCESS), "");
    EXPECT_EXIT(loseRoom(RoomLost::WindowMadeLarger, RoomComesBack::MemoryGivenBack),
                testing::ExitedWithCode(EXIT_SUCCESS), "");
    EXPECT_EXIT(loseRoom(RoomLost::NothingLeftToPaintWith, RoomComesBack::MemoryGivenBack),
                testing::ExitedWithCode(EXIT_SUCCESS), "");
    EXPECT_EXIT(
        loseRoom(RoomLost::WindowMadeLarger, RoomComesBack::MemoryGivenBack, Title::ChangedWhileWaiting),
        testing::ExitedWithCode(EXIT_SUCCESS), "");
}

// The toolkit keeps the pictures that it has drawn, such as those of the splash and of the About box, to draw
// them again sooner, and gives them back only half a minute after it last drew them. Just above the least
// room, the window behind a dialog that had closed found no room in what they held, and waited that long,
// saying so in its title. They are given back as soon as a window finds no room, and it is drawn at once.
TEST(ShortOfRoom, AWindowThatFindsNoRoomIsDrawnInTheRoomOfThePicturesKeptToDrawSooner)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto drawBesideKeptPictures = [] {
        const DrawWhereThereIsRoom check;
        CountedBox box("Keep");
        box.setWindowTitle("Keep");
        box.resize(800, 600);
        showDrawn(box);
        {
            // Four bytes a pixel: 4.3 MB, which nothing but the toolkit's store holds.
            QPixmap kept(1200, 900);
            kept.fill(Qt::green);
            if (!QPixmapCache::insert("kept", kept))
                failChild("not kept");
        }
        // The 4.3 MB of the larger contents fit only in the room of the kept picture.
        harness::capAddressSpace(rlim_t(2) << 20);
        const int paintsBefore = box.paints;
        box.resize(1200, 900);
        const auto drawn = [&] {
            const std::vector<QWidget*> waiting = check.windowsWaitingForRoom();
            return waiting.empty() && windowHasRoomToDraw(box) && box.paints > paintsBefore;
        };
        if (!QTest::qWaitFor(drawn, 5000))
            failChild("not drawn");
        if (box.windowTitle() != "Keep")
            failChild("still told of no room");
        std::_Exit(EXIT_SUCCESS);
    };
    const harness::OneArenaInFreshChildren oneArena;
    // The room that the kept picture gives back is what the window is drawn in.
    const harness::FreedRoomComesBackInFreshChildren freedRoom;
    EXPECT_EXIT(drawBesideKeptPictures(), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

namespace {

/// A widget that fills itself whole, and so hides what is behind it, and counts the paints that reach it.
class CountedFill : public QWidget {
public:
    explicit CountedFill(QWidget* parent = nullptr) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

} // namespace

// The main window paints its background between its panels and bars, which paint their own: a region of
// dozens of rectangles, and the painter clips to it with a span for each rectangle on every row. At 1920 by
// 1080 that took half a megabyte, twice what a paint was checked for, and just above the least room that
// opens the window a dialog's opening ended the run with a segmentation fault as the window behind it was
// painted again. Such a paint waits until the room of its clip is there, whether it is the window's own or
// that of a panel painted after it; with that room, it is drawn at once.
TEST(ShortOfRoom, APaintClippedToManyRectanglesWaitsForTheRoomOfItsClip)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class Between { TheWindowsChildren, APanelsChildren };
    enum Outcome { DrawnAtOnce = 20, DrawnOnceRoomCameBack };
    const auto paintBetweenChildren = [](Between between, rlim_t allowance) {
        const DrawWhereThereIsRoom check;
        CountedFill window;
        window.resize(1200, 1000);
        CountedFill* painted = &window;
        if (between == Between::APanelsChildren) {
            painted = new CountedFill(&window);
            painted->setGeometry(0, 40, 1200, 960);
        }
        // 81 rectangles between them, over some 1000 rows: 1.3 MB of spans.
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                auto* child = new QWidget(painted);
                child->setAutoFillBackground(true);
                child->setGeometry(30 + 140 * column, 30 + 110 * row, 100, 80);
            }
        showDrawn(window);
        endStartUp();
        // The painter keeps the spans of its latest clip until the next, as contents made anew hold none: a
        // corner painted last leaves it few.
        window.repaint(0, 0, 10, 10);
        const int paintsBefore = painted->paints;
        harness::capAddressSpace(allowance);
        // The window first, as in a frame drawn whole.
        window.update();
        painted->update();
        const auto waiting = [&check, &window] {
            const std::vector<QWidget*> windows = check.windowsWaitingForRoom();
            return std::find(windows.begin(), windows.end(), &window) != windows.end();
        };
        if (!QTest::qWaitFor([&] { return waiting() || painted->paints > paintsBefore; }, 5000))
            failChild("neither drawn nor held back");
        if (!waiting())
            std::_Exit(DrawnAtOnce);
        if (!toldOfNoRoom(window))
            failChild("the user was not told");
        const int paintsHeldBack = painted->paints;
        harness::liftAddressSpaceCap();
        if (!QTest::qWaitFor([&] { return !waiting() && painted->paints > paintsHeldBack; }, 5000))
            failChild("not drawn again");
        std::_Exit(DrawnOnceRoomCameBack);
    };
    const harness::OneArenaInFreshChildren oneArena;
    for (const Between between : {Between::TheWindowsChildren, Between::APanelsChildren}) {
        SCOPED_TRACE(int(between));
        // Above the room that a paint clipped to a rectangle is checked for, below that of the spans.
        EXPECT_EXIT(paintBetweenChildren(between, rlim_t(640) << 10),
                    testing::ExitedWithCode(DrawnOnceRoomCameBack), "");
        EXPECT_EXIT(paintBetweenChildren(between, rlim_t(8) << 20), testing::ExitedWithCode(DrawnAtOnce), "");
    }
}

// A dialog that finds no room in front of a window that holds its own, as Save As does while the engine holds
// most of the memory, stayed blank however long the user waited, and the work could not be saved. The windows
// behind it give their room to it, and seek theirs again once it has been drawn or has gone.
TEST(ShortOfRoom, AModalWindowWithNoRoomIsDrawnBeforeTheWindowsBehindIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const rlim_t room = rlim_t(8) << 20;
    const auto drawInFront = [room] {
        const DrawWhereThereIsRoom check;
        CountedBox behind("Keep");
        behind.resize(3000, 2000);
        showDrawn(behind);
        // Asked to draw again and again, as a window showing the progress of work is.
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, &behind, qOverload<>(&QWidget::update));
        busy.start(50);
        // Four bytes a pixel: the 24 MB behind are held, the 12 MB in front do not fit beside them.
        harness::capAddressSpace(room);
        auto inFront = std::make_unique<QDialog>(&behind);
        auto* contents = new CountedBox("Delete", inFront.get());
        inFront->resize(2000, 1500);
        contents->resize(inFront->size());
        inFront->setModal(true);
        inFront->show();
        const auto drawn = [](const CountedBox& box) { return windowHasRoomToDraw(box) && box.paints > 0; };
        if (!QTest::qWaitFor([&] { return drawn(*contents); }, 5000))
            failChild("the window in front was not drawn");
        // Waiting for room, and saying so.
        const auto waitsBehind = [&check, &behind] {
            const std::vector<QWidget*> windows = check.windowsWaitingForRoom();
            return std::find(windows.begin(), windows.end(), &behind) != windows.end();
        };
        if (!QTest::qWaitFor(waitsBehind, 5000))
            failChild("the window behind took its room back");
        if (!toldOfNoRoom(behind))
            failChild("the window behind does not say why it waits");
        const int paintsBehind = behind.paints;
        // Gone, as a dialog is once it has been answered, with the room of its contents.
        inFront.reset();
        if (!QTest::qWaitFor([&] { return drawn(behind) && behind.paints > paintsBehind; }, 5000))
            failChild("the window behind was not drawn again");
        if (toldOfNoRoom(behind))
            failChild("the window behind still says it has no room");
        std::_Exit(EXIT_SUCCESS);
    };
    const harness::OneArenaInFreshChildren oneArena;
    // The room that the window behind gives back is what the one in front is drawn in.
    const harness::FreedRoomComesBackInFreshChildren freedRoom;
    EXPECT_EXIT(drawInFront(), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

// Lack of memory in the middle of building the window was thrown through the widgets half made, and undoing
// them touched the toolkit where it had failed: the start ended with a segmentation fault.
TEST(ShortOfRoom, WhatNothingHandlesEndsTheRunWhereItIsThrownWithNothingUndone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Undone {
        ~Undone() { std::fprintf(stderr, "undone\n"); }
    };
    const auto throwUnhandled = [](const std::exception_ptr& thrown) {
        endRunAtUnhandledExceptions();
        // On a thread of its own, which nothing handles.
        std::thread([thrown] {
            const Undone undone;
            std::rethrow_exception(thrown);
        }).join();
        std::_Exit(0);
    };
    EXPECT_EXIT(throwUnhandled(std::make_exception_ptr(std::bad_alloc())),
                testing::ExitedWithCode(ExitOutOfMemory), "^orvale: out of memory\n$");
    EXPECT_EXIT(throwUnhandled(std::make_exception_ptr(std::bad_cast())),
                testing::ExitedWithCode(ExitFailure), "^orvale: std::bad_cast\n$");
}

// A run that ends for lack of memory says so, and then waits a moment for the settings to reach their folder.
// Meanwhile a library on another thread that found no room either aborted or tripped, and the run ended with
// that signal rather than its status.
TEST(ShortOfRoom, WhatFaultsWhileTheRunEndsForLackOfMemoryEndsItWithItsStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto endAsAnotherThreadFaults = [](int signal) {
        const QString kept = QSettings().fileName();
        QDir().mkpath(QFileInfo(kept).absolutePath());
        const QString keptLock = kept + ".lock";
        const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({"/dev/shm"});
        // Held, as by another run that writes the settings, so that the last copy waits.
        QLockFile held(keptLock);
        if (!mirror || !held.tryLock())
            std::_Exit(3);
        QSettings().setValue("Changed", 1);
        std::thread([signal] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::raise(signal);
        }).detach();
        endForLackOfMemory("out of memory");
    };
    for (const int signal : {SIGABRT, SIGTRAP, SIGSEGV}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(endAsAnotherThreadFaults(signal), testing::ExitedWithCode(ExitOutOfMemory),
                    "orvale: out of memory");
    }
}
