#include "files/FileWrite.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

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
