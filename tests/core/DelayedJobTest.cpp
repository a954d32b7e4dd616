/*
 * Moves a hand-driven clock past the due times of jobs and counts what ran, so no test sleeps and
 * each boundary is exact to the millisecond.
 */
#include "core/DelayedJob.h"

#include "support/ManualJobScheduler.h"

#include <gtest/gtest.h>

using namespace pixmoth::core;
using namespace std::chrono_literals;
using pixmoth::test::ManualJobScheduler;

namespace {

TEST(DelayedJob, RunsOnceAtItsDelayAndAStartAgainReplacesThePendingOne)
{
    const auto scheduler = std::make_shared<ManualJobScheduler>();
    DelayedJob job(scheduler);
    QStringList runs;
    job.start(100ms, [&] { runs << QStringLiteral("first"); });
    scheduler->advance(60ms);
    // Restarted: the first never runs, the second is due 100 ms from now.
    job.start(100ms, [&] { runs << QStringLiteral("second"); });
    // The restart came at 60 ms, so this stops at 159 ms: past the first job's 100 ms and one
    // short of the second's 160.
    scheduler->advance(99ms);
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_TRUE(job.isPending());
    scheduler->advance(1ms);
    EXPECT_EQ(runs, QStringList{ QStringLiteral("second") });
    EXPECT_FALSE(job.isPending());
    scheduler->advance(1s);
    EXPECT_EQ(runs.size(), 1);
}

TEST(DelayedJob, AStoppedOrDestroyedJobNeverRunsAndAJobMayStartItselfAgain)
{
    const auto scheduler = std::make_shared<ManualJobScheduler>();
    int runs = 0;
    {
        DelayedJob stopped(scheduler);
        stopped.start(10ms, [&] { ++runs; });
        stopped.stop();
        EXPECT_FALSE(stopped.isPending());
        DelayedJob destroyed(scheduler);
        destroyed.start(10ms, [&] { ++runs; });
    }
    scheduler->advance(1s);
    EXPECT_EQ(runs, 0);

    DelayedJob repeating(scheduler);
    // A std::function and not auto, because the body names itself; captured by reference, it must
    // outlive the last run.
    std::function<void()> tick = [&] {
        ++runs;
        if (runs < 3)
            repeating.start(10ms, tick);
    };
    repeating.start(10ms, tick);
    // Jobs started during the advance must fall due within it; the third run starts nothing, so
    // the count rests.
    scheduler->advance(100ms);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(repeating.isPending());
}

} // namespace
