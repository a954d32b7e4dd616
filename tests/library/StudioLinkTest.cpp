/*
 * Checks how a StudioLink turns the origin of each request into the name of the polling host, and
 * when it drops that host again. The fixture's link takes its time from a manual clock and its
 * timer from a manual job scheduler, so a test decides when both move. markSeen records a request,
 * and expireIfStale compares its age with the limit; the timer leads to the same expiry. Clock and
 * scheduler are separate: the first makes a request old, the second makes the timer fire.
 */
#include "library/StudioLink.h"

#include "core/AppInfo.h"
#include "support/ManualClock.h"
#include "support/ManualJobScheduler.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::library;

namespace {

// The order of the fields matters: link is built from clock and jobs, and the spy connects to
// link, so it comes last and is destroyed first.
struct StudioLinkFixture : ::testing::Test {
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ManualJobScheduler> jobs = std::make_shared<test::ManualJobScheduler>();
    StudioLink link{ clock, jobs };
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
    // The last check comes 10 s after the first request, well past the 6 s limit, so the host
    // survives because each markSeen renews the time.
    for (int i = 0; i < 10; ++i) {
        link.markSeen(QStringLiteral("https://studio.pixmoth.app"));
        clock->advance(1.0);
        link.expireIfStale();
    }
    EXPECT_EQ(link.host(), QStringLiteral("studio.pixmoth.app"));
    EXPECT_EQ(hostChanges.count(), 1);
}

// The window names the polling host only when it is not the studio's own.
TEST_F(StudioLinkFixture, TellsTheStudiosOwnHostFromAnother)
{
    struct Case {
        const char* studio;
        const char* origin;
        bool fromStudioHost;
    };
    const Case cases[] = {
        { "https://studio.pixmoth.app", "https://studio.pixmoth.app", true },
        { "https://studio.pixmoth.app", "http://localhost:5173", false },
        // Host names arrive in lower case.
        { "https://studio.pixmoth.app", "https://STUDIO.pixmoth.app", true },
        { "https://studio.pixmoth.app", "https://studio.pixmoth.app.example", false },
        { "file:///studio", "https://studio.pixmoth.app", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        StudioLink studio{ clock };
        studio.setStudioURL(QUrl(QString::fromUtf8(c.studio)));
        EXPECT_FALSE(studio.isFromStudioHost());
        studio.markSeen(QString::fromUtf8(c.origin));
        EXPECT_EQ(studio.isFromStudioHost(), c.fromStudioHost);
        EXPECT_EQ(studio.property("fromStudioHost").toBool(), c.fromStudioHost);
    }
    // Without a test's address, the studio is the one the app was built for.
    link.markSeen(core::studioURL().toString());
    // A build whose studio address has no host can't match, so the expected value is worked out
    // from that address.
    EXPECT_EQ(link.isFromStudioHost(), !core::studioURL().host().isEmpty());
}

TEST_F(StudioLinkFixture, ExpiresOnlyStrictlyAfterSixSeconds)
{
    link.markSeen(QStringLiteral("http://127.0.0.1:8080"));
    // The limit itself still counts as fresh: the host is kept at 6.0 s and dropped at 6.001 s.
    clock->advance(6.0);
    link.expireIfStale();
    EXPECT_TRUE(link.host().has_value());
    clock->advance(0.001);
    link.expireIfStale();
    EXPECT_FALSE(link.host().has_value());
    EXPECT_FALSE(link.isTimerRunning());

    // Expiry stopped the timer, so the next request has to start it again.
    link.markSeen(QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_TRUE(link.isTimerRunning());
}

TEST_F(StudioLinkFixture, NullOriginClearsTheHostButKeepsTheTimer)
{
    link.markSeen(QStringLiteral("http://localhost:3000"));
    // Browsers send the word null as the origin of an opaque context. It gives no host, so the
    // second notification is the host being cleared.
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
    EXPECT_EQ(hostChanges.count(), 3);
}

TEST_F(StudioLinkFixture, TheTimerExpiresTheLink)
{
    link.markSeen(QStringLiteral("http://localhost"));
    // Moving the clock runs no check. The request is now 7 s old, yet the host stays until the
    // scheduler reaches the interval.
    clock->advance(7.0);
    // The timer fires every 2 s and finds the last request more than 6 s old.
    jobs->advance(std::chrono::milliseconds(StudioLink::expiryCheckIntervalMs - 1));
    EXPECT_TRUE(link.host().has_value());
    jobs->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(link.host().has_value());
    EXPECT_FALSE(link.isTimerRunning());
}

} // namespace
