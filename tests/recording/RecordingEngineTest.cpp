/*
 * Drives a RecordingEngine through idle, recording and finishing against a scripted capture layer
 * and a scripted movie output. Most tests call mirror() to get a running session with an output
 * attached, start a recording, and then play the output's part with calls such as appendToFile and
 * finishRecording. A finish may reach the engine after the call that caused it, so tests wait for
 * the phase or the waiters before they look at the result. Time comes from the fixture's clock,
 * which also decides the file names. Signal spies show that refused calls leave the engine
 * unchanged.
 */
#include "support/ManualJobScheduler.h"
#include "support/RecordingTest.h"

#include <QFile>
#include <QSignalSpy>

using namespace pixmoth;
using namespace pixmoth::recording;
using namespace pixmoth::capture;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

using Received = std::vector<std::pair<int, std::optional<QUrl>>>;

// A stop completion that records which waiter got what.
RecordingEngine::StopCompletion waiter(Received& received, int number)
{
    // The completion keeps a reference to received, so the vector has to outlive the stop it is
    // passed to. The number tells the waiters apart and shows the order in which they were
    // answered.
    return [&received, number](std::optional<QUrl> url) { received.emplace_back(number, std::move(url)); };
}

// Every notification of an engine, so a test can say that nothing changed.
struct EngineSpies {
    // Counting starts here, so the spies are created after the setup whose signals a test wants to
    // leave out.
    explicit EngineSpies(RecordingEngine* engine)
        : state(engine, &RecordingEngine::stateChanged)
        , lastFinished(engine, &RecordingEngine::lastFinishedURLChanged)
        , duration(engine, &RecordingEngine::durationChanged)
        , fileSize(engine, &RecordingEngine::fileSizeChanged)
        , saveDirectory(engine, &RecordingEngine::saveDirectoryChanged)
    {
    }
    // Adds up the five signals below. recordSoundChanged and canToggleChanged are not among them;
    // the tests that need those set up a spy of their own.
    int total() const
    {
        return int(state.count() + lastFinished.count() + duration.count() + fileSize.count() + saveDirectory.count());
    }
    QSignalSpy state;
    QSignalSpy lastFinished;
    QSignalSpy duration;
    QSignalSpy fileSize;
    QSignalSpy saveDirectory;
};

// Compared with localizedDescription() and with the error of a failed start, so both have to give
// the same words.
const QString noDeviceText = QStringLiteral("No device is mirroring. Plug in an iPhone or iPad and tap Trust.");

} // namespace

TEST(MirrorErrorTexts, AreTheUserFacingDescriptions)
{
    EXPECT_EQ(localizedDescription(MirrorError::noDevice), noDeviceText);
    EXPECT_EQ(localizedDescription(MirrorError::busy), QStringLiteral("Already recording"));
}

TEST_F(RecordingTest, StartWithoutACaptureManagerFailsWithNoDevice)
{
    engine = makeEngine();
    EngineSpies spies(engine.get());
    const StartResult result = engine->start();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.mirrorError, MirrorError::noDevice);
    EXPECT_EQ(result.error, noDeviceText);
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    EXPECT_FALSE(engine->isTimerRunning());
    // A refused start must be silent: no phase change and no reset of duration or file size.
    EXPECT_EQ(spies.total(), 0);
}

// Three separate reasons lead to the same error: no device at all, a running session without an
// output, and an output whose session isn't running yet.
TEST_F(RecordingTest, StartWithoutAnOutputOrARunningSessionFailsWithNoDevice)
{
    // The session refuses the output: mirroring runs without one.
    layer->setVideoDevices({});
    capture = std::make_unique<capture::CaptureManager>(layer);
    engine = makeEngine();
    engine->setCaptureManager(capture.get());
    EXPECT_EQ(engine->start().mirrorError, MirrorError::noDevice);

    device = makeScriptedDevice(QStringLiteral("phone"), QStringLiteral("Phone"));
    layer->setVideoDevices({ device });
    ASSERT_TRUE(waitUntil([&] { return capture->hasSelectedDevice(); }));
    // Set before startMirroring, since the output has to be refused while the session is being set
    // up.
    layer->scriptedSession()->setRefusesOutputs(true);
    capture->startMirroring(device);
    ASSERT_TRUE(waitUntil([&] { return capture->isRunning(); }));
    EXPECT_EQ(engine->start().mirrorError, MirrorError::noDevice);

    // An output is attached but the session has not started yet.
    capture->stopMirroring();
    ASSERT_TRUE(waitUntil([&] { return !capture->isRunning(); }));
    layer->scriptedSession()->setRefusesOutputs(false);
    // Holding the session's calls keeps the start pending, which gives the test a moment where the
    // output exists but the session isn't running.
    layer->scriptedSession()->setHoldsCalls(true);
    capture->startMirroring(device);
    ASSERT_NE(capture->movieOutput(), nullptr);
    EngineSpies spies(engine.get());
    EXPECT_EQ(engine->start().mirrorError, MirrorError::noDevice);
    EXPECT_EQ(spies.total(), 0);
    // The engine has to check the session before it turns to the output; a request here would
    // begin a file with no pictures coming in.
    EXPECT_EQ(output().startRequests(), 0);
    // Lets the pending start go through, so that no held call is left when the fixture is taken
    // down.
    layer->scriptedSession()->setHoldsCalls(false);
}

TEST_F(RecordingTest, StartNamesTheFileAndResetsProgress)
{
    // The name holds both characters that must not reach a file name. The colon and the slash each
    // become a hyphen, so "Studio iPhone: A/B" gives "Studio iPhone- A-B".
    mirror(QStringLiteral("Studio iPhone: A/B"));
    EngineSpies spies(engine.get());
    const StartResult result = engine->start();
    ASSERT_TRUE(result.ok()) << result.error.toStdString();

    const QUrl expected
        = QUrl::fromLocalFile(home.defaultFolder() + QStringLiteral("/Studio iPhone- A-B 2025-01-31 at 14.05.09.mp4"));
    EXPECT_EQ(*result.url, expected);
    EXPECT_EQ(output().recordingURL(), expected);
    EXPECT_EQ(engine->state(), (RecordingEngine::State{ RecordingEngine::Phase::recording, expected }));
    EXPECT_EQ(engine->recordingURL(), expected);
    EXPECT_EQ(engine->duration(), 0);
    EXPECT_EQ(engine->fileSize(), 0);
    EXPECT_TRUE(engine->isTimerRunning());
    EXPECT_EQ(spies.state.count(), 1);
    // Setting the progress back to 0 notifies once for each value, so a display still showing the
    // last recording is refreshed.
    EXPECT_EQ(spies.duration.count(), 1);
    EXPECT_EQ(spies.fileSize.count(), 1);
}

TEST_F(RecordingTest, RecordSoundIsOnUntilTurnedOffAndStaysOffAcrossRuns)
{
    mirror();
    EXPECT_TRUE(engine->recordSound());
    ASSERT_TRUE(engine->start().ok());
    EXPECT_EQ(output().recordsSound(), std::optional<bool>(true));
    // none
    output().appendToFile(10);
    engine->stop();
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle; }));

    QSignalSpy changed(engine.get(), &RecordingEngine::recordSoundChanged);
    engine->setRecordSound(false);
    // Setting the same value again must not notify, hence the count of 1 after two calls.
    engine->setRecordSound(false);
    EXPECT_EQ(changed.count(), 1);
    // The value is stored when it is set, not at exit, so the second engine below can already read
    // it.
    EXPECT_EQ(storedSettings().value(QStringLiteral("recordSound")), QVariant(false));
    // Taken by the next recording, and by the next run.
    clock->advance(2);
    // With the clock 2 s further on, the name ends in 14.05.11 and can't clash with the first
    // recording's file.
    ASSERT_TRUE(engine->start().ok());
    EXPECT_EQ(output().recordsSound(), std::optional<bool>(false));
    EXPECT_FALSE(makeEngine()->recordSound());
}

TEST_F(RecordingTest, StartWithoutASelectedDeviceNamesTheFileScreen)
{
    mirror();
    // Takes the device off the list while the session and its output stay up. The recording can
    // still start, but there is no device name, so the file name falls back to "Screen".
    layer->setVideoDevices({});
    capture->refreshDevices();
    ASSERT_FALSE(capture->hasSelectedDevice());
    const StartResult result = engine->start();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.url->fileName(), QStringLiteral("Screen 2025-01-31 at 14.05.09.mp4"));
}

TEST_F(RecordingTest, StartWhileBusyFailsAndChangesNothing)
{
    mirror();
    ASSERT_TRUE(engine->start().ok());
    EXPECT_EQ(engine->start().mirrorError, MirrorError::busy);
    EXPECT_EQ(engine->start().error, QStringLiteral("Already recording"));

    engine->stop();
    // Until the output reports the end, the engine is still busy with the old file and must not
    // begin another.
    ASSERT_EQ(engine->phase(), RecordingEngine::Phase::finishing);
    EngineSpies spies(engine.get());
    EXPECT_EQ(engine->start().mirrorError, MirrorError::busy);
    EXPECT_EQ(spies.total(), 0);

    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle; }));
    // Idle, but the output still reports a file in progress.
    output().setReportsRecording(true);
    // The phase alone doesn't decide: the engine also asks the output whether it is recording.
    EXPECT_EQ(engine->start().mirrorError, MirrorError::busy);
    // Four starts were refused in this test, and none of them reached the output.
    EXPECT_EQ(output().startRequests(), 1);
}

TEST_F(RecordingTest, StartReportsWhyTheSaveFolderCannotBeCreated)
{
    // A file where the movies folder should be.
    QFile blocker(home.filePath(QStringLiteral("Videos")));
    // A folder can't be created below a plain file, so this makes creating the save folder fail
    // without any change to permissions.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    mirror();

    EngineSpies spies(engine.get());
    const StartResult result = engine->start();
    EXPECT_FALSE(result.ok());
    // This failure has no MirrorError value, so callers have to show the error text. The test
    // compares just its beginning, because the reason after the colon comes from the system.
    EXPECT_FALSE(result.mirrorError.has_value());
    EXPECT_TRUE(
        result.error.startsWith(QStringLiteral("The folder \u201CPixmoth Mirror\u201D couldn\u2019t be created: ")))
        << result.error.toStdString();
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(output().startRequests(), 0);
}

TEST_F(RecordingTest, StartCreatesAMissingSaveFolder)
{
    mirror();
    // Removed after mirror(), so start() itself has to bring the folder back.
    ASSERT_TRUE(QDir(home.defaultFolder()).removeRecursively());
    ASSERT_TRUE(engine->start().ok());
    EXPECT_TRUE(QFileInfo(home.defaultFolder()).isDir());
}

TEST_F(RecordingTest, TicksReportElapsedTimeAndFileSizeEveryTickUntilTheStop)
{
    const auto ticks = std::make_shared<ManualJobScheduler>();
    // The scheduler has to be in place before mirror(), because the engine is made there and takes
    // its timer from it.
    scheduler = ticks;
    mirror();
    ASSERT_TRUE(engine->start().ok());
    clock->advance(1.5);
    output().appendToFile(1000);
    QSignalSpy duration(engine.get(), &RecordingEngine::durationChanged);
    // One millisecond short of the interval nothing may be reported; the next millisecond
    // completes the first tick.
    ticks->advance(std::chrono::milliseconds(RecordingEngine::tickIntervalMs - 1));
    EXPECT_EQ(duration.count(), 0);
    ticks->advance(1ms);
    EXPECT_EQ(engine->duration(), 1.5);
    EXPECT_EQ(engine->fileSize(), 1000);

    // Each tick notifies, even without a change.
    ticks->advance(std::chrono::milliseconds(2 * RecordingEngine::tickIntervalMs));
    // One tick above and two more here make three. The duration stays at 1.5 because the scheduler
    // doesn't move the clock from which the elapsed time is taken.
    EXPECT_EQ(duration.count(), 3);
    EXPECT_EQ(engine->duration(), 1.5);

    engine->stop([](std::optional<QUrl>) {});
    // The count is taken after stop(), which does a last tick of its own. From here on, four more
    // intervals must add nothing.
    const int atStop = int(duration.count());
    ticks->advance(std::chrono::milliseconds(4 * RecordingEngine::tickIntervalMs));
    EXPECT_EQ(duration.count(), atStop);
    EXPECT_FALSE(engine->isTimerRunning());
}

TEST_F(RecordingTest, StopWaitersAllReceiveTheFileInOrder)
{
    mirror();
    const QUrl url = *engine->start().url;
    clock->advance(2.25);
    output().appendToFile(300);

    Received received;
    // The output has been asked to stop but hasn't finished, so this waiter is kept. The last tick
    // inside stop() brings duration and file size up to date, here 2.25 s and 300 bytes.
    engine->stop(waiter(received, 1));
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::finishing);
    EXPECT_EQ(engine->duration(), 2.25);
    EXPECT_EQ(engine->fileSize(), 300);
    EXPECT_FALSE(engine->isTimerRunning());
    EXPECT_EQ(output().stopRequests(), 1);

    // A second stop joins the one in progress: its waiter is queued, but the output isn't asked
    // again.
    engine->stop(waiter(received, 2));
    EXPECT_EQ(output().stopRequests(), 1);
    EXPECT_TRUE(received.empty());

    // Bytes may still be written between the stop and the finish. The size is read again at the
    // finish, giving 300 + 200 = 500, while the duration stays 2.25 and doesn't grow to 7.25 with
    // the clock.
    output().appendToFile(200);
    clock->advance(5);
    QSignalSpy lastFinished(engine.get(), &RecordingEngine::lastFinishedURLChanged);
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (Received{ { 1, url }, { 2, url } }));
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    EXPECT_EQ(engine->lastFinishedURL(), url);
    EXPECT_EQ(lastFinished.count(), 1);
    EXPECT_EQ(engine->fileSize(), 500);
    // The final tick inside stop set the last duration.
    EXPECT_EQ(engine->duration(), 2.25);
    // Waiters must be gone after they were answered, or the next recording would call them a
    // second time.
    EXPECT_EQ(engine->stopWaiterCount(), 0u);
}

TEST_F(RecordingTest, StopWhenIdleAnswersAtOnceAndChangesNothing)
{
    engine = makeEngine();
    EngineSpies spies(engine.get());
    Received received;
    engine->stop(waiter(received, 1));
    // There is no wait before this line: with nothing to finish, the completion has to run before
    // stop() returns.
    EXPECT_EQ(received, (Received{ { 1, std::nullopt } }));
    EXPECT_EQ(spies.total(), 0);
}

TEST_F(RecordingTest, StopAfterTheCaptureManagerIsGoneEndsAtOnceWithNothing)
{
    mirror();
    ASSERT_TRUE(engine->start().ok());
    // Destroys the manager while the engine is recording. No output is left that could report a
    // finish, so a queued waiter would wait forever; stop() has to answer it itself, with no file.
    capture.reset();

    Received received;
    engine->stop(waiter(received, 1));
    EXPECT_EQ(received, (Received{ { 1, std::nullopt } }));
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    EXPECT_TRUE(engine->lastFinishedURL().isEmpty());
}

TEST_F(RecordingTest, StopAfterTheOutputWasDetachedEndsAtOnce)
{
    mirror();
    ASSERT_TRUE(engine->start().ok());
    // Mirroring stopped without the output reporting the end yet: the stop job let it go.
    capture->stopMirroring();
    // Waits for the output to be let go while the engine still believes it is recording, which is
    // the state this test needs.
    ASSERT_TRUE(waitUntil([&] { return !capture->movieOutput(); }));
    ASSERT_EQ(engine->phase(), RecordingEngine::Phase::recording);

    Received received;
    engine->stop(waiter(received, 1));
    EXPECT_EQ(received, (Received{ { 1, std::nullopt } }));
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
}

TEST_F(RecordingTest, StopWhenTheOutputIsNoLongerRecordingEndsAtOnce)
{
    mirror();
    ASSERT_TRUE(engine->start().ok());
    // The output has nothing to stop, so asking it would bring no finish. The engine ends the
    // recording itself and sends no stop request.
    output().setReportsRecording(false);

    Received received;
    engine->stop(waiter(received, 1));
    EXPECT_EQ(received, (Received{ { 1, std::nullopt } }));
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    EXPECT_EQ(output().stopRequests(), 0);
}

TEST_F(RecordingTest, ARecordingTheOutputEndsOnItsOwnFinishesNormally)
{
    mirror();
    const QUrl url = *engine->start().url;
    output().appendToFile(64);

    // The device vanished: the output ends the file without being asked.
    output().finishRecording();
    // No stop was called, so the finish alone has to take the engine back to idle, with the file,
    // its size and the timer settled as after a stop.
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle; }));
    EXPECT_EQ(engine->lastFinishedURL(), url);
    EXPECT_EQ(engine->fileSize(), 64);
    EXPECT_FALSE(engine->isTimerRunning());

    Received received;
    // A stop that comes too late gets nothing, not the file that has already finished; that one is
    // found in lastFinishedURL.
    engine->stop(waiter(received, 1));
    EXPECT_EQ(received, (Received{ { 1, std::nullopt } }));
}

TEST_F(RecordingTest, AnOutputThatRefusesAtOnceFailsTheStartInsteadOfLosingTheTake)
{
    mirror();
    // Makes the output refuse while start() is still running, so the caller can be given the
    // output's own reason.
    output().setRefusesStart(QStringLiteral("The capture session is not running"));
    StdoutCapture out;
    QSignalSpy state(engine.get(), &RecordingEngine::stateChanged);
    const StartResult refused = engine->start();
    // Gives any finish still queued for the refused file the chance to arrive before the checks.
    // It must not change the phase or print a log line.
    QCoreApplication::processEvents();
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error, QStringLiteral("The capture session is not running"));
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    EXPECT_FALSE(engine->isTimerRunning());
    // A refused start leaves no file behind to be treated as unfinished.
    EXPECT_TRUE(engine->unfinishedURL().isEmpty());
    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(out.take(), QString());

    output().setRefusesStart(std::nullopt);
    // The clock hasn't moved, so this start uses the same name; the refusal must have blocked
    // neither the name nor the engine.
    EXPECT_TRUE(engine->start().ok());
}

TEST_F(RecordingTest, AStartWhileTheSessionIsStoppingIsRefusedWithNoDevice)
{
    mirror();
    layer->scriptedSession()->setHoldsCalls(true);
    capture->stopMirroring();
    // The stop is held back, so the session still reports that it runs. The engine has to refuse
    // all the same, because a recording begun now would be cut off.
    ASSERT_TRUE(capture->isRunning());
    const StartResult refused = engine->start();
    EXPECT_EQ(refused.mirrorError, MirrorError::noDevice);
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    // Releases the held stop and waits for it, so that the session is down before the test ends.
    layer->scriptedSession()->setHoldsCalls(false);
    ASSERT_TRUE(waitUntil([&] { return !layer->scriptedSession()->isRunning(); }));
}

TEST_F(RecordingTest, StopMirroringDuringARecordingEndsItThroughTheFinishPath)
{
    mirror();
    const QUrl url = *engine->start().url;
    // The output reports its finish when mirroring takes it down. The engine therefore gets the
    // file although its own stop() was not called.
    output().setFinishesWhenStopped(true);
    capture->stopMirroring();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle && !capture->isRunning(); }));
    EXPECT_EQ(engine->lastFinishedURL(), url);
}

namespace {

// One way for a recording to end with an error. The label becomes part of the test's name, so it
// may hold only letters, digits and underscores. successfullyFinished has three states, as the
// output may give no flag at all.
struct FinishErrorCase {
    const char* label;
    std::optional<bool> successfullyFinished;
    bool usable;
};

class FinishWithError : public RecordingTest, public ::testing::WithParamInterface<FinishErrorCase> { };

} // namespace

TEST_P(FinishWithError, LogsAndHandsOverTheFileOnlyWhenUsable)
{
    const FinishErrorCase& c = GetParam();
    mirror();
    const QUrl url = *engine->start().url;
    Received received;
    engine->stop(waiter(received, 1));

    StdoutCapture out;
    output().finishRecording(RecordingError{ QStringLiteral("The disk is full."), c.successfullyFinished });
    // Taken right after finishRecording() and before the wait, so the log line has to be printed
    // within that call, ahead of the waiter's answer.
    const QString printed = out.take();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));

    EXPECT_EQ(printed,
        QStringLiteral("[Recording] finished with: The disk is full., usable: %1\n")
            .arg(c.usable ? QStringLiteral("true") : QStringLiteral("false")));
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    if (c.usable) {
        EXPECT_EQ(received, (Received{ { 1, url } }));
        EXPECT_EQ(engine->lastFinishedURL(), url);
    } else {
        // The waiter is answered in this case too, with no file, so a caller isn't left waiting
        // for an unusable recording.
        EXPECT_EQ(received, (Received{ { 1, std::nullopt } }));
        EXPECT_TRUE(engine->lastFinishedURL().isEmpty());
    }
    // The partial file stays where it is.
    EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
}

// Only an explicit true makes the file usable; an absent flag is treated like false.
INSTANTIATE_TEST_SUITE_P(Errors, FinishWithError,
    ::testing::Values(FinishErrorCase{ "complete_despite_error", true, true },
        FinishErrorCase{ "incomplete", false, false }, FinishErrorCase{ "no_flag", std::nullopt, false }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RecordingTest, FinishWithoutErrorPrintsNothing)
{
    mirror();
    ASSERT_TRUE(engine->start().ok());
    engine->stop();
    StdoutCapture out;
    output().finishRecording();
    // The log line belongs to finishes with an error, so standard output stays empty here.
    EXPECT_EQ(out.take(), QString());
}

TEST_F(RecordingTest, ALateFinishAfterAnEarlyEndRunsAgainInFull)
{
    mirror();
    const QUrl url = *engine->start().url;
    // The output stops reporting the file before its finish arrives.
    output().setReportsRecording(false);
    Received received;
    // The output reports no recording, so this stop ends at once and its waiter gets no file,
    // although the real finish is still to come.
    engine->stop(waiter(received, 1));
    ASSERT_EQ(engine->phase(), RecordingEngine::Phase::idle);

    EngineSpies spies(engine.get());
    output().setReportsRecording(true);
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return spies.lastFinished.count() == 1; }));
    // The late finish notifies the state once more even though the engine was already idle, and it
    // still sets the last finished file.
    EXPECT_EQ(spies.state.count(), 1);
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    EXPECT_EQ(engine->lastFinishedURL(), url);
    // The waiter had its answer at the early end and must not be called again.
    EXPECT_EQ(received, (Received{ { 1, std::nullopt } }));
}

TEST_F(RecordingTest, AWaiterThatStopsAgainIsAnsweredAtOnce)
{
    mirror();
    const QUrl url = *engine->start().url;
    Received received;
    // The engine has to be idle before it calls its waiters. Otherwise the inner stop would queue
    // behind a finish that has already happened, and waiter 2 would get no answer.
    engine->stop([&](std::optional<QUrl> finished) {
        received.emplace_back(1, finished);
        engine->stop(waiter(received, 2));
    });
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (Received{ { 1, url }, { 2, std::nullopt } }));
}

TEST_F(RecordingTest, ToggleStartsStopsAndIgnoresFinishing)
{
    engine = makeEngine();
    {
        EngineSpies spies(engine.get());
        // Nothing is mirrored, so the start inside toggle() fails; the failure leaves no trace in
        // the phase or the signals.
        engine->toggle();
        EXPECT_EQ(spies.total(), 0);
        EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    }
    mirror();
    engine->toggle();
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::recording);
    engine->toggle();
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::finishing);
    EXPECT_EQ(output().stopRequests(), 1);
    // While finishing, a toggle must neither ask for a second stop nor start a new file, as the
    // two counts below show.
    engine->toggle();
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::finishing);
    EXPECT_EQ(output().stopRequests(), 1);
    EXPECT_EQ(output().startRequests(), 1);

    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle; }));
    EXPECT_FALSE(engine->lastFinishedURL().isEmpty());
}

// What the window enables and how it looks follows the phase and whether a device is mirrored.
TEST_F(RecordingTest, ThePhaseRulesFollowTheEngineAndTheCapture)
{
    struct Expected {
        bool recording;
        bool active;
        bool canToggle;
    };
    // Compares each getter with the Qt property of the same meaning. An unknown property name
    // reads as false, so the phases that expect true are the ones that prove the names exist.
    const auto check = [&](const Expected& expected) {
        EXPECT_EQ(engine->isRecording(), expected.recording);
        EXPECT_EQ(engine->isActive(), expected.active);
        EXPECT_EQ(engine->canToggle(), expected.canToggle);
        EXPECT_EQ(engine->property("recording").toBool(), expected.recording);
        EXPECT_EQ(engine->property("active").toBool(), expected.active);
        EXPECT_EQ(engine->property("canToggle").toBool(), expected.canToggle);
    };
    engine = makeEngine();
    QSignalSpy toggleChanges(engine.get(), &RecordingEngine::canToggleChanged);
    {
        SCOPED_TRACE("idle, nothing mirrored");
        check({ false, false, false });
    }
    mirror();
    // The spy watches the engine made above, so mirror() has to go on with that engine instead of
    // making another. How often the signal comes is left open; it has to come at least once.
    EXPECT_GE(toggleChanges.count(), 1);
    {
        SCOPED_TRACE("idle, mirroring");
        check({ false, false, true });
    }
    ASSERT_TRUE(engine->start().ok());
    {
        SCOPED_TRACE("recording");
        check({ true, true, true });
    }
    // Drops the notifications so far, so the next check counts just those caused by stop().
    toggleChanges.clear();
    engine->stop();
    EXPECT_GE(toggleChanges.count(), 1);
    {
        SCOPED_TRACE("finishing");
        check({ false, true, false });
    }
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle; }));
    {
        SCOPED_TRACE("idle again");
        check({ false, false, true });
    }
    toggleChanges.clear();
    capture->stopMirroring();
    ASSERT_TRUE(waitUntil([&] { return !capture->isRunning(); }));
    // Whether toggling is possible also depends on the capture, so its end has to notify although
    // the engine's phase stays idle.
    EXPECT_GE(toggleChanges.count(), 1);
    {
        SCOPED_TRACE("mirroring stopped");
        check({ false, false, false });
    }
}

TEST_F(RecordingTest, TwoStartsInTheSameSecondUseTheSameNameAndTheSecondFailsWhileTheFirstFileExists)
{
    mirror();
    const QUrl first = *engine->start().url;
    engine->stop();
    output().finishRecording();
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == RecordingEngine::Phase::idle; }));

    // Puts known content at the first recording's path. The clock stands still, so the next start
    // arrives at the same name, and the content shows later whether the file was touched.
    QFile written(first.toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("a finished recording");
    written.close();
    const int requests = output().startRequests();
    EngineSpies spies(engine.get());
    const StartResult again = engine->start();
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(again.error,
        QStringLiteral("A recording named \u201C%1\u201D already exists. Try again in a moment.")
            .arg(first.fileName()));
    EXPECT_FALSE(again.mirrorError.has_value());
    // The name is checked before the output is asked, so the existing file can't be overwritten.
    EXPECT_EQ(output().startRequests(), requests);
    EXPECT_EQ(engine->phase(), RecordingEngine::Phase::idle);
    EXPECT_FALSE(engine->isTimerRunning());
    EXPECT_EQ(spies.total(), 0);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("a finished recording"));
    written.close();

    // Once the name is free again it is used as it stands, without a suffix.
    ASSERT_TRUE(QFile::remove(first.toLocalFile()));
    EXPECT_EQ(engine->start().url, std::optional<QUrl>(first));
}

TEST_F(RecordingTest, AFinishAfterTheEngineIsGoneDoesNothing)
{
    mirror();
    ASSERT_TRUE(engine->start().ok());
    // Destroys the engine in the middle of a recording, while the output still has a finish to
    // deliver.
    engine.reset();
    output().finishRecording();
    // Runs whatever the finish has queued. The test passes if that doesn't reach the destroyed
    // engine, so there is no value to compare.
    QCoreApplication::processEvents();
    SUCCEED();
}
