#include "app/harness/Processes.h"
#include "shell/RoomToDraw.h"
#include "shell/RunApplication.h"
#include "support/ThreadStart.h"

#include <QGroupBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>
#include <typeinfo>

// A window whose contents found no room was painted all the same, with painters that had no engine, and
// the style's frame of a group box took that engine as given: the run ended with a segmentation fault
// instead of its status and its words.
TEST(ShortOfRoom, AWindowThatFindsNoRoomToDrawEndsTheRunWithItsStatusAndWords)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const rlim_t room = rlim_t(24) << 20;
    const auto draw = [room](QSize size) {
        const EndWhereAWindowCannotDraw check;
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
