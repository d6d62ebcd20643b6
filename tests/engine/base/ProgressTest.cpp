/*
 * Checks how progress reaches a callback as whole percents, and how nested stages map their
 * fractions onto one bar. The sink tests run on a SteppingClock and record percents in Reports,
 * which can also ask for a cancellation at a given report. Progress is tested apart from the sink,
 * with a recorder that keeps the last fraction.
 */
#include "utility/Progress.h"
#include "engine/harness/Reports.h"
#include "utility/PxInProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using harness::Reports;
using harness::SteppingClock;
using tarvik::utility::Progress;

namespace {

TEST(ProgressSink, CallsBackTenTimesASecondAndAtCompletion)
{
    SteppingClock clock(0us);
    Reports reports;
    {
        PxInProgress sink(Reports::callback, &reports, "Test", true);
        clock.advance(100'000us);
        sink.progress(0.1f, "");
        // Exactly 100 ms is not enough for 0.1 to pass; one microsecond more lets 0.2 through. 0.3
        // then comes too early, but completion is exempt from the wait.
        clock.advance(1us);
        sink.progress(0.2f, "");
        sink.progress(0.3f, "");
        sink.progress(1, "");
    }
    EXPECT_EQ(reports.percents, (std::vector{20, 100}));
}

TEST(ProgressSink, TruncatesAndClampsThePercentAndCompletesAtItsEnd)
{
    const SteppingClock clock;
    // Report 4 is the one the sink makes at its end, so a cancellation asked for there must not
    // throw.
    Reports reports{.cancelAt = 4};
    {
        PxInProgress sink(Reports::callback, &reports, "Test", true);
        for (const float fraction : {-3.0f, 0.005f, 7.0f, 0.999f})
            sink.progress(fraction, "");
    }
    EXPECT_EQ(reports.percents, (std::vector{0, 0, 100, 99, 100}));
}

TEST(ProgressSink, CancelsOnceAndOnlyWhereAllowed)
{
    const SteppingClock clock;
    Reports reports{.cancelAt = 0};
    {
        PxInProgress sink(Reports::callback, &reports, "Test", true);
        EXPECT_THROW(sink.progress(0.25f, ""), PxExCancel);
        EXPECT_NO_THROW(sink.progress(0.5f, ""));
    }
    EXPECT_EQ(reports.percents, (std::vector{25, 50}));

    PxInProgress uncancellable(Reports::callback, &reports, "Test", false);
    EXPECT_NO_THROW(uncancellable.progress(1, ""));
}

TEST(Progress, StagesNest)
{
    struct Recorder : tarvik::utility::KaUI {
        void progress(float fraction, const std::string&) override { last = fraction; }
        float last = -1;
    } recorder;

    const Progress whole(&recorder, 0.25f);
    EXPECT_EQ(recorder.last, 0.25f);
    // The inner stage runs from 0.2 + 0.4 * 0.1 = 0.24 to 0.32, and half of it is 0.28.
    whole.subRange(0.2f, 0.6f).subRange(0.1f, 0.3f).report(0.5f);
    EXPECT_FLOAT_EQ(recorder.last, 0.28f);

    // A stage that was given no share, at a whole percent: were it to wander below, the bar would go back.
    Progress none = whole.subRange(0.95f, 0.95f);
    for (const float fraction : {0.0f, 0.00390625f, 0.0664062f, 0.3f, 0.941406f, 1.0f}) {
        none.report(fraction);
        EXPECT_EQ(recorder.last, 0.95f) << fraction;
    }

    Progress silent(nullptr, 0.25f);
    silent.report(0.5f);
    EXPECT_EQ(silent.current, 0.25f);
}

} // namespace
