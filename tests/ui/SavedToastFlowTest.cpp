/*
 * Checks how long SavedToastFlow keeps a saved file's URL, how a newer file takes over, and that
 * an empty URL or a destroyed flow causes nothing. A manual scheduler lets the tests step time to
 * the exact millisecond and count the jobs still waiting. Only the last test uses the real main
 * thread scheduler and real time.
 */
#include "ui/SavedToastFlow.h"

#include "support/TestSupport.h"
#include "support/ManualJobScheduler.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pixmoth::ui {
namespace {

using namespace std::chrono_literals;

class SavedToastFlowTest : public ::testing::Test {
protected:
    std::shared_ptr<test::ManualJobScheduler> scheduler = std::make_shared<test::ManualJobScheduler>();
    // Declared after scheduler, because members are initialised in order and the flow needs it.
    SavedToastFlow flow{ scheduler };
    const QUrl first = QUrl::fromLocalFile(QStringLiteral("/movies/Phone 2025-01-31 at 10.15.00.mp4"));
    const QUrl second = QUrl::fromLocalFile(QStringLiteral("/movies/Phone 2025-01-31 at 10.15.02.mp4"));
};

TEST_F(SavedToastFlowTest, ShowsEachFileForFiveSeconds)
{
    QSignalSpy changes(&flow, &SavedToastFlow::urlChanged);
    flow.show(first);
    EXPECT_EQ(flow.url(), first);
    scheduler->advance(4999ms);
    EXPECT_EQ(flow.url(), first);
    scheduler->advance(1ms);
    EXPECT_TRUE(flow.url().isEmpty());
    // One change when the URL is set and one when it is cleared.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SavedToastFlowTest, NewerFileTakesOverWithItsOwnFullTime)
{
    flow.show(first);
    scheduler->advance(2s);
    // Shown at 2 s, the second file is due to go at 7 s, while the first one's job still falls due
    // at 5 s.
    flow.show(second);
    EXPECT_EQ(flow.url(), second);

    // The first file's job falls due three seconds later and leaves the newer toast alone.
    scheduler->advance(3s);
    EXPECT_EQ(flow.url(), second);
    scheduler->advance(1999ms);
    EXPECT_EQ(flow.url(), second);
    scheduler->advance(1ms);
    EXPECT_TRUE(flow.url().isEmpty());
    EXPECT_EQ(scheduler->pending(), 0u);
}

TEST_F(SavedToastFlowTest, NoFileShowsNothing)
{
    QSignalSpy changes(&flow, &SavedToastFlow::urlChanged);
    flow.show(QUrl());
    EXPECT_TRUE(flow.url().isEmpty());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(scheduler->pending(), 0u);

    // Nor does it disturb a toast already showing.
    flow.show(first);
    flow.show(QUrl());
    EXPECT_EQ(flow.url(), first);
}

TEST_F(SavedToastFlowTest, JobOutlivingTheFlowDoesNothing)
{
    {
        SavedToastFlow shortLived(scheduler);
        shortLived.show(first);
    }
    // Passes the five seconds at which the destroyed flow's job falls due.
    scheduler->advance(6s);
    EXPECT_EQ(scheduler->pending(), 0u);
}

TEST(MainThreadScheduler, RunsDueJobsAndDropsThoseOfDestroyedContexts)
{
    QObject kept;
    auto dropped = std::make_unique<QObject>();
    int runs = 0;
    bool droppedRan = false;
    core::mainThreadScheduler()->schedule(20ms, &kept, [&] { ++runs; });
    core::mainThreadScheduler()->schedule(1ms, dropped.get(), [&] { droppedRan = true; });
    dropped.reset();
    // Scheduling alone runs nothing: the job needs the event loop, which waitUntil turns.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(test::waitUntil([&] { return runs == 1; }));
    // The dropped job was due at 1 ms, well before the 20 ms one that has now run, so it had its
    // chance.
    EXPECT_FALSE(droppedRan);
}

} // namespace
} // namespace pixmoth::ui
