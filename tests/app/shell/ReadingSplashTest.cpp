// A host's picture is read before the window opens: the splash says which file is loading and how far the
// reading has got, and goes on drawing while a thread of its own reads.

#include "shell/ReadingSplash.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSplashScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Gives the first visible splash among the top-level windows, or null if there is none. Widgets
// may be touched only on the window's thread, so the reading thread must not call this in the
// threaded test.
QSplashScreen* shownSplash()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* splash = qobject_cast<QSplashScreen*>(widget); splash && splash->isVisible())
            return splash;
    }
    return nullptr;
}

/// Waits on the reading thread until the window's thread has seen `message` on the splash.
bool waitUntilShown(const std::atomic<bool>& shown)
{
    // Bounds the wait, so that a splash that never updates fails the test instead of hanging it.
    const QDeadlineTimer deadline(10'000);
    while (!shown && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return shown;
}

TEST(ReadingSplash, TellsTheFileAndHowFarWhileAThreadOfItsOwnReads)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(QByteArray(1 << 16, 'x')), 1 << 16);
    ASSERT_TRUE(file.flush());
    // Writing left the offset at the end. From 0, the raw read below moves it to 65536, and the
    // splash is expected to go from 0 % to 100 %.
    ASSERT_EQ(::lseek(file.handle(), 0, SEEK_SET), 0);

    std::vector<QString> messages;
    std::atomic<bool> started = false, finished = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QSplashScreen* splash = shownSplash(); splash && splash->message() != messages.back())
            messages.push_back(splash->message());
        // Only these atomics cross threads; the message list stays with the window's thread. A
        // size above 1 means that a real message followed the empty placeholder.
        started = messages.size() > 1;
        finished = messages.back().endsWith("(100 %)");
    });
    messages.emplace_back();
    watch.start(10);

    std::thread::id reader;
    readUnderSplash("picture.tif", &file, [&] {
        reader = std::this_thread::get_id();
        // Without this wait the read could finish before the 10 ms timer had seen 0 %.
        ASSERT_TRUE(waitUntilShown(started));
        std::vector<char> bytes(1 << 16);
        ASSERT_EQ(::read(file.handle(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ASSERT_TRUE(waitUntilShown(finished));
    });
    EXPECT_NE(reader, std::this_thread::get_id());
    // The placeholder, 0 % and 100 % make three.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[1], "Loading file picture.tif (0 %)");
    EXPECT_EQ(messages.back(), "Loading file picture.tif (100 %)");
    EXPECT_EQ(shownSplash(), nullptr);
}

TEST(ReadingSplash, WhatTheReadingThrowsIsThrownAgainAndWithoutAThreadItReadsHere)
{
    EXPECT_THROW(readUnderSplash("picture.png", nullptr, [] { throw std::runtime_error("unreadable"); }),
                 std::runtime_error);

    // Fails as std::thread does when the system has no thread to give; the reading must then run
    // on the caller's thread, still under the splash.
    const ThreadStart noThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    std::thread::id reader;
    QString message;
    readUnderSplash(
        "picture.png", nullptr,
        [&] {
            reader = std::this_thread::get_id();
            message = shownSplash() ? shownSplash()->message() : QString();
        },
        noThread);
    EXPECT_EQ(reader, std::this_thread::get_id());
    EXPECT_EQ(message, "Loading file picture.png");
}

} // namespace
