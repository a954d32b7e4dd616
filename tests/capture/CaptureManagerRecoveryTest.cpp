/*
 * Covers what the manager does when a device cannot be used: it shows why, tries again after a
 * delay, and drops the retry once another device is mirrored. Failures enter at three points:
 * making the input, starting the session on the worker, and a session already running. Retries and
 * list refreshes are delayed jobs that the tests run by moving `jobs` on, while session calls
 * finish on the worker in real time and are awaited with waitUntil.
 */
#include "CaptureManagerTestSupport.h"
#include "capture/CaptureFailure.h"
#include "capture/CaptureRetry.h"

#include <QTest>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::test;

namespace {

// The scripted layer returns this text as its error, and the manager puts "Couldn't start
// mirroring: " before it. The path does not appear in the message for this kind, unlike the one
// for a missing permission.
const QString busy = captureFailureText({ CaptureFailureKind::busy, QStringLiteral("/dev/video2"), {} });

int count(const QStringList& events, const QString& event)
{
    return int(events.count(event));
}

// Together with oneMillisecond this adds up to exactly firstDelay, so a test can see that the
// retry has not come early and then that it comes on time.
constexpr std::chrono::milliseconds justBefore = CaptureRetry::firstDelay - std::chrono::milliseconds(1);
constexpr std::chrono::milliseconds oneMillisecond{ 1 };

} // namespace

TEST_F(CaptureManagerTest, ADeviceInUseSaysSoAndIsMirroredOnceItIsFree)
{
    const auto card = addDevice(QStringLiteral("card"), QStringLiteral("Capture Card"));
    layer->failInput(QStringLiteral("card"), busy);
    makeManager();
    StdoutCapture out;
    // An input that cannot be made is reported inside startMirroring itself, so the status is
    // checked without waiting.
    manager->startMirroring(card);
    EXPECT_EQ(
        manager->statusMessage(), QStringLiteral("Couldn't start mirroring: the device is in use by another program"));
    EXPECT_TRUE(out.waitFor(
        QStringLiteral("[CaptureManager] Couldn't start mirroring: the device is in use by another program")));
    EXPECT_FALSE(manager->isRunning());

    // The other program lets go; the next attempt (a second later) gets it.
    layer->allowInput(QStringLiteral("card"));
    jobs->advance(justBefore);
    EXPECT_TRUE(layer->madeInputs().empty());
    jobs->advance(oneMillisecond);
    ASSERT_TRUE(waitUntil([&] { return manager->isRunning(); }));
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring Capture Card"));
}

TEST_F(CaptureManagerTest, ASessionThatCannotStartIsNotReportedAsMirroringAndIsRetried)
{
    const auto card = addDevice(QStringLiteral("card"), QStringLiteral("Capture Card"));
    makeManager();
    session().setStartFailure(busy);
    manager->startMirroring(card);
    // startRunning fails on the worker, after the input was made, so the message arrives later and
    // has to be awaited.
    ASSERT_TRUE(waitUntil([&] {
        return manager->statusMessage()
            == QStringLiteral("Couldn't start mirroring: the device is in use by another program");
    }));
    EXPECT_FALSE(manager->isRunning());

    // The failure is lifted before the delay is over; if the retry came early, the next check
    // would find a second startRunning in the log.
    session().setStartFailure(std::nullopt);
    jobs->advance(justBefore);
    EXPECT_EQ(count(layer->log().events(), QStringLiteral("startRunning")), 1);
    jobs->advance(oneMillisecond);
    ASSERT_TRUE(waitUntil([&] { return manager->isRunning(); }));
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring Capture Card"));
    EXPECT_EQ(count(layer->log().events(), QStringLiteral("startRunning")), 2);
}

TEST_F(CaptureManagerTest, ADeviceLostMidStreamIsTriedAgainWhenItReconnects)
{
    const auto card = addDevice(QStringLiteral("card"), QStringLiteral("Capture Card"));
    makeManager();
    mirror(card);

    const QString gone = captureFailureText({ CaptureFailureKind::gone, QStringLiteral("/dev/video2"), {} });
    // Making the input must fail as well, or the first retry would bring the device back before it
    // is plugged in again.
    layer->failInput(QStringLiteral("card"), gone);
    session().failWhileRunning(gone);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Couldn't start mirroring: the device was disconnected"));
    ASSERT_TRUE(waitUntil([&] { return !manager->isRunning() && !session().isRunning(); }));

    // The retry a second later fails too; the next would be two seconds after that. Plugged back
    // in, the device is tried as soon as the list is refreshed.
    jobs->advance(std::chrono::milliseconds(1300));
    EXPECT_FALSE(manager->isRunning());
    layer->allowInput(QStringLiteral("card"));
    layer->emitDeviceConnected();
    jobs->advance(std::chrono::milliseconds(CaptureManager::connectRefreshDelayMs));
    ASSERT_TRUE(waitUntil([&] { return manager->isRunning(); }));
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring Capture Card"));
}

TEST_F(CaptureManagerTest, ChoosingAnotherDeviceStopsRetryingTheRefusedOne)
{
    const auto card = addDevice(QStringLiteral("card"), QStringLiteral("Capture Card"));
    const auto phone = addDevice(QStringLiteral("phone"), QStringLiteral("Phone"));
    const QString denied = captureFailureText({ CaptureFailureKind::permission, QStringLiteral("/dev/video2"), {} });
    layer->failInput(QStringLiteral("card"), denied);
    makeManager();
    manager->startMirroring(card);
    EXPECT_EQ(manager->statusMessage(),
        QStringLiteral("Couldn't start mirroring: you don't have permission to use /dev/video2; add yourself to the "
                       "video group"));

    manager->selectDeviceByID(QStringLiteral("phone"));
    mirror(phone);
    // Counted after the phone's input is made, so later growth would be a retry of the card. The
    // 1500 ms below reach past the first retry delay of a second.
    const std::size_t inputs = layer->madeInputs().size();
    jobs->advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(layer->madeInputs().size(), inputs);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring Phone"));
}

TEST_F(CaptureManagerTest, AHotPlugWhileAStartIsUnderWayDoesNotStartAgain)
{
    const auto card = addDevice(QStringLiteral("card"), QStringLiteral("Capture Card"));
    makeManager();
    callHeld([&] { manager->startMirroring(card); });
    addDevice(QStringLiteral("phone"), QStringLiteral("Phone"));
    layer->emitDeviceConnected();
    jobs->advance(std::chrono::milliseconds(CaptureManager::connectRefreshDelayMs));
    // Shows that the refresh did run while startRunning was held; otherwise the single start
    // counted below would prove nothing.
    EXPECT_EQ(manager->devices().size(), 2u);
    session().setHoldsCalls(false);
    ASSERT_TRUE(waitUntil([&] { return manager->isRunning(); }));
    // Whatever the refresh left to do has had its time.
    jobs->advance(CaptureRetry::longestDelay);
    // The job clock does not drive the worker or queued events, so a start queued in error gets
    // real time to reach the log.
    QTest::qWait(200);
    EXPECT_EQ(count(layer->log().events(), QStringLiteral("startRunning")), 1);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring Capture Card"));
}
