#include "engine/harness/Session.h"
#include "engine/interface/Allocations.h"
#include "utility/Threads.h"

#include <gtest/gtest.h>

using namespace harness;

namespace {

/// Runs `operation` on a session made by `prepare`, again and again with a later allocation failing, until
/// none does. `check` sees each answer.
void failAllocationsInTurn(const std::function<void(Session&)>& prepare,
                           const std::function<PxStatus(Session&)>& operation,
                           const std::function<void(Session&, PxStatus)>& check)
{
    const tarvik::utility::threads::ScopedCPUCount fewThreadsToStart(2);
    for (long number = 0;; number += 1 + number / 16) {
        SCOPED_TRACE(number);
        Session s(twoHalves(24, 20));
        prepare(s);
        PxStatus result;
        {
            const FailingAllocation failure(number);
            result = operation(s);
            if (!failure.happened()) {
                EXPECT_EQ(result, PxOk);
                EXPECT_GT(number, 0);
                return;
            }
        }
        // Some allocations have a fallback.
        if (result != PxOk)
            check(s, result);
    }
}

void paintKeep(Session& s)
{
    ASSERT_EQ(s.analyse(), PxOk);
    s.paint({0, 0, 12, 20}, PxStForeground);
}

void expectOnlyKeep(Session& s, PxStatus result)
{
    EXPECT_EQ(result, PxOutOfMemory);
    EXPECT_EQ(s.count(PxStForeground), 12 * 20);
    EXPECT_EQ(s.count(PxStUnassigned), 12 * 20);
    EXPECT_EQ(s.history(), std::pair(1, 0));
}

TEST(OutOfMemory, AnAnalysisCanBeTriedAgainUnlessItFaultedTheContext)
{
    int retries = 0;
    const auto check = [&](Session& s, PxStatus result) {
        // In a worker thread, or while tracing the edges.
        if (result == PxUnexpectedFailure) {
            EXPECT_EQ(s.analyse(), PxFaulted);
            return;
        }
        ++retries;
        EXPECT_EQ(result, PxOutOfMemory);
        EXPECT_EQ(s.root->analysed, 0);
        EXPECT_EQ(s.analyse(), PxOk);
        EXPECT_EQ(s.root->numEdgeLines, 1);
    };
    failAllocationsInTurn([](Session&) {}, &Session::analyse, check);
    EXPECT_GT(retries, 0);
}

TEST(OutOfMemory, AnActionIsTakenBack)
{
    const auto openAction = [](Session& s) {
        paintKeep(s);
        PxClearRedo(s.root);
    };
    const auto stroke = [](Session& s) {
        const PxStatus result = s.select({20, 5, 1, 1}, PxStBackground, PxStClasses, PxSelectLocal);
        return result != PxOk ? result : PxAutoComplex(s.root, s.status, 0.75f, nullptr, nullptr);
    };
    const auto fill = [](Session& s) {
        return PxAutoFill(s.root, s.status, nullptr, PxFillAutomatic, 0.75f, nullptr, nullptr);
    };
    failAllocationsInTurn(openAction, stroke, expectOnlyKeep);
    failAllocationsInTurn(openAction, fill, expectOnlyKeep);
}

TEST(OutOfMemory, ACutOutLeavesOutputAndStatuses)
{
    const Picture blank(24, 20);
    Picture output = blank;
    CutOutOptions options{.regions = {{}}};
    options.regions[0].selection = selectionOf({0, 0, 24, 8});
    options.regions[0].method = PxBlendPalettes;
    failAllocationsInTurn(
        [&](Session& s) {
            paintKeep(s);
            output = blank;
        },
        [&](Session& s) { return s.cutOut(output, s.picture, options); },
        [&](Session& s, PxStatus result) {
            expectOnlyKeep(s, result);
            EXPECT_EQ(output, blank);
        });
}

} // namespace
