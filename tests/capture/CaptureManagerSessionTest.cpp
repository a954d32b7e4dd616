/*
 * Follows a session from start to stop and checks the order in which the manager and its worker
 * act. The manager sets up inputs and outputs and leaves startRunning and stopRunning to the
 * worker; the result is applied on the main thread afterwards, which is when isRunning changes.
 * The tests hold the session's calls to look at the state in between, and compare the layer's
 * event log for the order of calls. Results of the worker have to be awaited before they are read.
 */
#include "CaptureManagerTestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::test;

namespace {

// Keeps the order and the repeats of `events`, so the result can be compared as a sequence while
// other log entries drop out.
QStringList only(const QStringList& events, const QStringList& wanted)
{
    QStringList result;
    for (const auto& event : events) {
        if (wanted.contains(event))
            result << event;
    }
    return result;
}

const QStringList runCalls = { QStringLiteral("startRunning"), QStringLiteral("stopRunning") };

// Alpha is mirrored; Beta is listed beside it.
class SwitchingTest : public CaptureManagerTest {
protected:
    // mirror() already leaves one startRunning in the log, so the sequences these tests expect
    // begin with it.
    void SetUp() override
    {
        a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
        b = addDevice(QStringLiteral("b"), QStringLiteral("Beta"));
        makeManager();
        mirror(a);
    }

    std::shared_ptr<ScriptedDevice> a;
    std::shared_ptr<ScriptedDevice> b;
};

} // namespace

TEST_F(CaptureManagerTest, StartConfiguresTheSessionAndPublishesOnlyAfterStartRunningReturned)
{
    const auto ipad = addDevice(QStringLiteral("ipad"), QStringLiteral("iPad"));
    makeManager();
    StdoutCapture out;
    // The hold keeps the worker inside startRunning, so the checks below see a session that is set
    // up but not yet reported as running.
    callHeld([&] { manager->startMirroring(ipad); });
    EXPECT_EQ(out.take(), QStringLiteral("[CaptureManager] MovieFileOutput added to session OK\n"));
    // Lets a result that was posted too early arrive: had the manager published before
    // startRunning returned, isRunning would be true here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Found iPad"));

    const auto input = layer->lastInput();
    const auto output = layer->lastOutput();
    ASSERT_TRUE(input && output);
    EXPECT_EQ(session().inputs(), std::vector<CaptureDeviceInputPtr>{ input });
    EXPECT_EQ(session().outputs(), std::vector<MovieFileOutputPtr>{ output });
    EXPECT_EQ(manager->currentInput(), input);
    EXPECT_EQ(manager->movieOutput(), output);
    EXPECT_EQ(output->movieFragmentInterval(), standardMovieFragmentInterval);

    // The name is taken when mirroring is requested.
    ipad->setLocalizedName(QStringLiteral("Renamed"));
    QSignalSpy running(manager.get(), &CaptureManager::isRunningChanged);
    session().setHoldsCalls(false);
    ASSERT_TRUE(waitUntil([&] { return manager->isRunning(); }));
    EXPECT_EQ(running.count(), 1);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring iPad"));
    EXPECT_EQ(only(layer->log().events(), runCalls), QStringList{ QStringLiteral("startRunning") });
}

TEST_F(SwitchingTest, InputThatCannotBeMadeLeavesTheSessionAsItWas)
{
    layer->failInput(QStringLiteral("b"), QStringLiteral("The device is in use by another application."));
    // Alpha's input and output are noted because they have to stay in the session, though it is
    // stopped, when Beta's input cannot be made.
    const auto inputs = session().inputs();
    const auto outputs = session().outputs();

    manager->startMirroring(b);
    EXPECT_EQ(manager->statusMessage(),
        QStringLiteral("Couldn't start mirroring: The device is in use by another application."));
    EXPECT_EQ(session().inputs(), inputs);
    EXPECT_EQ(session().outputs(), outputs);
    // The running session was stopped first.
    ASSERT_TRUE(waitUntil([&] { return !manager->isRunning(); }));
    EXPECT_FALSE(session().isRunning());
    // Applying the finished stop must not replace the error that was shown earlier.
    EXPECT_EQ(manager->statusMessage(),
        QStringLiteral("Couldn't start mirroring: The device is in use by another application."));
}

TEST_F(SwitchingTest, InputTheSessionRefusesLeavesItEmptyAndStopped)
{
    // A refused input does not replace currentInput: it still returns Alpha's, even though the
    // session no longer holds it.
    const auto inputBefore = manager->currentInput();

    session().setRefusesInputs(true);
    manager->startMirroring(b);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("This device can't be mirrored"));
    EXPECT_TRUE(session().inputs().empty());
    EXPECT_TRUE(session().outputs().empty());
    EXPECT_EQ(manager->currentInput(), inputBefore);
    ASSERT_TRUE(waitUntil([&] { return !manager->isRunning(); }));
    // Gives a start queued in error the chance to report itself; the log below shows that
    // startRunning was not called for Beta.
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(only(layer->log().events(), runCalls),
        (QStringList{ QStringLiteral("startRunning"), QStringLiteral("stopRunning") }));
}

TEST_F(CaptureManagerTest, OutputTheSessionRefusesIsLoggedAndMirroringGoesOn)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    makeManager();
    // Has to be set before startMirroring, which is where the output is added. When the session
    // refuses it the manager keeps none, so movieOutput is null while the session runs.
    session().setRefusesOutputs(true);

    StdoutCapture out;
    manager->startMirroring(a);
    EXPECT_EQ(out.take(), QStringLiteral("[CaptureManager] ERROR: Cannot add MovieFileOutput to session!\n"));
    ASSERT_TRUE(waitUntil([&] { return manager->isRunning(); }));
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring Alpha"));
    EXPECT_EQ(manager->movieOutput(), nullptr);
    EXPECT_TRUE(session().outputs().empty());
    EXPECT_EQ(session().inputs().size(), 1u);
}

TEST_F(SwitchingTest, SwitchingDevicesRunsStopAndStartInCreationOrder)
{
    QList<bool> runningValues;
    // The value is read at the moment of the signal, so a switch that skipped the false in between
    // would show.
    QObject::connect(manager.get(), &CaptureManager::isRunningChanged, manager.get(),
        [&] { runningValues << manager->isRunning(); });
    // isRunning is still true from Alpha at this point, so it is the device name in the status
    // that tells mirror() the switch is done.
    mirror(b);

    EXPECT_EQ(runningValues, (QList<bool>{ false, true }));
    EXPECT_EQ(only(layer->log().events(), runCalls),
        (QStringList{ QStringLiteral("startRunning"), QStringLiteral("stopRunning"), QStringLiteral("startRunning") }));
    ASSERT_EQ(layer->madeOutputs().size(), 2u);
    EXPECT_EQ(manager->movieOutput(), layer->madeOutputs()[1]);
    EXPECT_EQ(session().inputs(), std::vector<CaptureDeviceInputPtr>{ layer->lastInput() });
    EXPECT_EQ(manager->currentInput()->device(), b);
    EXPECT_TRUE(session().isRunning());
}

TEST_F(SwitchingTest, AStaleStopNeverClearsANewerOutput)
{
    const auto first = manager->movieOutput();

    // The first stop is still inside stopRunning when the next device is configured.
    callHeld([&] { manager->stopMirroring(); });
    manager->startMirroring(b);
    const auto second = manager->movieOutput();
    // A stop may clear the output it was asked to stop, not whichever is current when it finishes;
    // here the second output exists before the first stop returns.
    ASSERT_NE(second, first);
    session().setHoldsCalls(false);

    ASSERT_TRUE(waitUntil(
        [&] { return manager->isRunning() && manager->statusMessage() == QStringLiteral("Mirroring Beta"); }));
    EXPECT_EQ(manager->movieOutput(), second);
    // Two stops in a row: the held one, and the one Beta's start makes because the session still
    // counts as running when it is asked for.
    EXPECT_EQ(only(layer->log().events(), runCalls),
        (QStringList{ QStringLiteral("startRunning"), QStringLiteral("stopRunning"), QStringLiteral("stopRunning"),
            QStringLiteral("startRunning") }));
}

TEST_F(CaptureManagerTest, MirroringTheDeviceThatIsMirroredOrStartingChangesNothing)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    makeManager();
    // The start is held so that the repeated requests come while it is pending; the third one
    // comes after it has finished.
    callHeld([&] { manager->startMirroring(a); });
    const auto output = manager->movieOutput();
    // A replug seen twice (the list and a retry), or the window appearing meanwhile.
    manager->startMirroring(a);
    manager->mirrorSelectedDevice();
    session().setHoldsCalls(false);
    ASSERT_TRUE(waitUntil([&] { return manager->isRunning(); }));
    QSignalSpy running(manager.get(), &CaptureManager::isRunningChanged);
    manager->startMirroring(a);
    QCoreApplication::processEvents();
    // A repeated start would go through the worker, so it gets 50 ms of real time before the
    // counts are checked.
    QTest::qWait(50);
    EXPECT_EQ(running.count(), 0);
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(manager->movieOutput(), output);
    EXPECT_EQ(only(layer->log().events(), runCalls), QStringList{ QStringLiteral("startRunning") });
}

TEST_F(CaptureManagerTest, StoppingFromTheMomentAStopIsAskedForAndAStopDuringAStartIsKept)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    makeManager();
    mirror(a);
    EXPECT_FALSE(manager->isStopping());
    // callHeld is not used, because isStopping has to be read before the worker is known to have
    // reached stopRunning.
    session().setHoldsCalls(true);
    manager->stopMirroring();
    // The stop is still inside stopRunning: nothing may start a recording on it now.
    EXPECT_TRUE(manager->isStopping());
    ASSERT_TRUE(waitUntil([&] { return session().heldCalls() == 1; }));

    // Plugged in and out again while the worker is busy: the start is followed by its stop, and
    // the session is never said to run in between.
    QList<bool> reported;
    QObject::connect(
        manager.get(), &CaptureManager::isRunningChanged, manager.get(), [&] { reported << manager->isRunning(); });
    manager->startMirroring(a);
    manager->stopMirroring();
    session().setHoldsCalls(false);
    // isRunning may already be false after the first stop, so it cannot show that the last one is
    // done; isStopping stays true until then.
    ASSERT_TRUE(waitUntil([&] { return !manager->isStopping(); }));
    EXPECT_FALSE(reported.contains(true));
    EXPECT_FALSE(manager->isRunning());
    EXPECT_FALSE(session().isRunning());
    // The start stops what it finds running first, as a switch of devices does.
    EXPECT_EQ(only(layer->log().events(), runCalls),
        (QStringList{ QStringLiteral("startRunning"), QStringLiteral("stopRunning"), QStringLiteral("stopRunning"),
            QStringLiteral("startRunning"), QStringLiteral("stopRunning") }));
}

TEST_F(CaptureManagerTest, StopResetsSizeRateAndOutputButNotTheStatus)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    a->setActiveFormat({ FormatDescription{ MediaType::video, 1170, 2532 }, { { 1, 60 } } });
    makeManager();
    mirror(a);
    ASSERT_EQ(manager->refreshRate(), 60);

    QSignalSpy size(manager.get(), &CaptureManager::frameSizeChanged);
    manager->stopMirroring();
    ASSERT_TRUE(waitUntil([&] { return !manager->isRunning(); }));
    EXPECT_EQ(manager->frameSize(), QSizeF(0, 0));
    EXPECT_EQ(manager->refreshRate(), 0);
    EXPECT_EQ(manager->movieOutput(), nullptr);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring Alpha"));
    EXPECT_EQ(size.count(), 1);
}

TEST_F(CaptureManagerTest, StopOnASessionThatIsNotRunningDoesNothing)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    makeManager();
    manager->stopMirroring();
    mirror(a);

    // The session stops by itself; the manager does not notice.
    session().stopRunning();
    // The session's own stopRunning is logged too, so the log is cleared to leave just what
    // stopMirroring causes.
    layer->log().clear();
    QSignalSpy running(manager.get(), &CaptureManager::isRunningChanged);
    // stopMirroring goes by the session's state, not the manager's: it finds the session stopped
    // and returns, so isRunning and the output stay as they were.
    manager->stopMirroring();
    QCoreApplication::processEvents();
    EXPECT_TRUE(layer->log().events().isEmpty());
    EXPECT_EQ(running.count(), 0);
    EXPECT_TRUE(manager->isRunning());
    EXPECT_NE(manager->movieOutput(), nullptr);
}

TEST_F(CaptureManagerTest, StopWhileRecordingStopsTheRecordingBeforeTheSession)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    makeManager();
    mirror(a);
    // Makes the output say that it is recording, so that stopMirroring has a recording to end. In
    // the log it is output1, the one made for this start.
    layer->lastOutput()->setReportsRecording(true);

    manager->stopMirroring();
    ASSERT_TRUE(waitUntil([&] { return !manager->isRunning(); }));
    EXPECT_EQ(only(layer->log().events(), { QStringLiteral("output1.stopRecording"), QStringLiteral("stopRunning") }),
        (QStringList{ QStringLiteral("output1.stopRecording"), QStringLiteral("stopRunning") }));
}

TEST_F(CaptureManagerTest, DiscoveryWhileMirroringReplacesTheStatus)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    makeManager();
    mirror(a);

    addDevice(QStringLiteral("b"), QStringLiteral("Beta"));
    // `jobs` is not moved on here: the scan after a disconnection does not wait for a delayed job.
    layer->emitDeviceDisconnected();
    ASSERT_TRUE(waitUntil([&] { return manager->statusMessage() == QStringLiteral("Found 2 devices"); }));
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(manager->selectedDevice(), a);
}

TEST_F(CaptureManagerTest, MirrorSelectedDeviceFollowsTheSelection)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    makeManager();
    manager->mirrorSelectedDevice();
    ASSERT_TRUE(waitUntil([&] { return manager->isRunning(); }));
    // The test chose no device: the first scan selected the one it found.
    EXPECT_EQ(manager->currentInput()->device(), a);

    layer->setVideoDevices({});
    manager->refreshDevices();
    // The refresh empties the list, so nothing is selected any more, and mirroring the selection
    // then means stopping.
    manager->mirrorSelectedDevice();
    EXPECT_TRUE(waitUntil([&] { return !manager->isRunning(); }));
}

TEST_F(CaptureManagerTest, JobsFinishingAfterTheManagerIsGoneDoNothing)
{
    const auto a = addDevice(QStringLiteral("a"), QStringLiteral("Alpha"));
    makeManager();
    manager->startMirroring(a);
    // Destruction waits for the queued start; its main-thread step then finds no manager.
    manager.reset();
    // Delivers the posted main-thread step. The log then holds startRunning and no stopRunning, so
    // destroying the manager does not stop the session.
    QCoreApplication::processEvents();
    EXPECT_EQ(only(layer->log().events(), runCalls), QStringList{ QStringLiteral("startRunning") });
}
