/*
 * Drives a StudioLink on a hand-moved clock to pin down which host it reports, when it forgets it
 * and how often it says so. markSeen feeds in a request origin, expireIfStale weighs the clock
 * against the last request, and the spy counts host changes. Until the last test no event loop
 * runs, so a link expires just where expireIfStale is called.
 */
#include "library/StudioLink.h"

#include "support/ManualClock.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::library;

namespace {

struct StudioLinkFixture : ::testing::Test {
    // Members are built in this order: the link needs the clock, and the spy needs the link.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    StudioLink link{ clock };
    QSignalSpy hostChanges{ &link, &StudioLink::hostChanged };
};

TEST_F(StudioLinkFixture, StartsDisconnectedWithoutTimer)
{
    EXPECT_FALSE(link.host().has_value());
    EXPECT_FALSE(link.isTimerRunning());
}

TEST_F(StudioLinkFixture, MarkSeenTakesTheHostWithoutPortAndStartsTheTimer)
{
    link.markSeen(QStringLiteral("http://localhost:5173"));
    EXPECT_EQ(link.host(), QStringLiteral("localhost"));
    EXPECT_TRUE(link.isTimerRunning());
    EXPECT_EQ(hostChanges.count(), 1);
}

TEST_F(StudioLinkFixture, RegularRequestsKeepTheHostAndNotifyOnlyOnChange)
{
    // The loop covers 10 s, but each markSeen renews the link, so its age is 1 s at every check.
    for (int i = 0; i < 10; ++i) {
        link.markSeen(QStringLiteral("https://studio.pixmoth.app"));
        clock->advance(1.0);
        link.expireIfStale();
    }
    EXPECT_EQ(link.host(), QStringLiteral("studio.pixmoth.app"));
    EXPECT_EQ(hostChanges.count(), 1);
}

TEST_F(StudioLinkFixture, ExpiresOnlyStrictlyAfterSixSeconds)
{
    link.markSeen(QStringLiteral("http://127.0.0.1:8080"));
    clock->advance(6.0);
    link.expireIfStale();
    EXPECT_TRUE(link.host().has_value());
    clock->advance(0.001);
    link.expireIfStale();
    EXPECT_FALSE(link.host().has_value());
    EXPECT_FALSE(link.isTimerRunning());

    link.markSeen(QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_TRUE(link.isTimerRunning());
}

TEST_F(StudioLinkFixture, NullOriginClearsTheHostButKeepsTheTimer)
{
    link.markSeen(QStringLiteral("http://localhost:3000"));
    // Browsers send the literal text "null" for an opaque origin, so it must not become a host
    // name.
    link.markSeen(QStringLiteral("null"));
    EXPECT_FALSE(link.host().has_value());
    EXPECT_TRUE(link.isTimerRunning());
    EXPECT_EQ(hostChanges.count(), 2);
}

TEST_F(StudioLinkFixture, TwoStudiosPollingInTurnAlternateTheHost)
{
    link.markSeen(QStringLiteral("https://a.pixmoth.app"));
    link.markSeen(QStringLiteral("https://b.pixmoth.dev"));
    EXPECT_EQ(link.host(), QStringLiteral("b.pixmoth.dev"));
    link.markSeen(QStringLiteral("https://a.pixmoth.app"));
    EXPECT_EQ(link.host(), QStringLiteral("a.pixmoth.app"));
    // Three changes: none to a, a to b, b to a.
    EXPECT_EQ(hostChanges.count(), 3);
}

TEST_F(StudioLinkFixture, RealTimerExpiresTheLink)
{
    link.markSeen(QStringLiteral("http://localhost"));
    // Only the link's age jumps here; the timer runs in real time and needs the event loop of
    // qWaitFor.
    clock->advance(7.0);
    // The timer fires every 2 s and finds the last request more than 6 s old.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link.host().has_value(); }, 5000));
    EXPECT_FALSE(link.isTimerRunning());
}

} // namespace
