#include "files/FileWrite.h"
#include "RecordingHost.h"
#include "app/harness/Processes.h"
#include "support/ThreadStart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// Writers that pack a file side by side tell their shares from several threads at once, close together: the
// bar the window is told must still only move on.
TEST(FileWrite, SharesToldFromManyThreadsAtOnceOnlyMoveTheBarOn)
{
    constexpr int threads = 8, tellsEach = 4000;
    for (int round = 0; round < 20; ++round) {
        RecordingHost host;
        const QString refusal = FileWrite::run("Saving", [](const WriteProgress& progress) {
            std::vector<std::thread> tellers;
            for (int first = 0; first < threads; ++first) {
                tellers.emplace_back([&progress, first] {
                    for (int tell = first; tell < threads * tellsEach; tell += threads)
                        progress(double(tell + 1) / (threads * tellsEach));
                });
            }
            for (std::thread& teller : tellers)
                teller.join();
        });
        ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        ASSERT_FALSE(host.shownProgress.isEmpty());
        for (qsizetype shown = 1; shown < host.shownProgress.size(); ++shown)
            ASSERT_GT(host.shownProgress[shown], host.shownProgress[shown - 1]) << "round " << round;
        EXPECT_EQ(host.shownProgress.back(), FileWrite::LastRowPercent);
    }
}

// The writer runs no event loop, but was started with the toolkit's dispatcher, which opens a file on the new
// thread after the check that one may be opened: where another took the last one in between, a save ended
// the run with a signal.
TEST(FileWrite, AWriteStartsWhereTheLastFileWentAfterTheCheck)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto write = [] {
        RecordingHost host;
        harness::leaveDescriptorsFree(64);
        bool wrote = false;
        QString refusal;
        {
            const ScopedFilesTakenAfterCheck lastFileGone;
            refusal = FileWrite::run("Saving", [&wrote](const WriteProgress& progress) {
                progress(1);
                wrote = true;
            });
        }
        std::fprintf(stderr, "wrote %d, refused '%s'\n", int(wrote), qUtf8Printable(refusal));
        std::_Exit(0);
    };
    EXPECT_EXIT(write(), testing::ExitedWithCode(0), "(^|\n)wrote 1, refused ''\n$");
}
