// The movie-file output inside the real capture session, fed by a synthetic device.

#include "GstCaptureTestSupport.h"
#include "RecordingChecks.h"
#include "capture/CaptureManager.h"
#include "capture/gst/GstMovieFileOutput.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

constexpr int width = 320;
constexpr int height = 640;
constexpr int fps = 30;

class GstMovieFileOutputSessionTest : public LiveSessionTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The layer is given this path with a leading "@", so the tests can change the devices
        // later by rewriting the file.
        devicesFile = folder.filePath(QStringLiteral("devices.txt"));
        writeDevicesFile(devicesFile, QStringLiteral("Studio iPhone=320x640@30\n"));
        // An ASSERT inside a helper only leaves that helper. The wrapper makes SetUp stop too,
        // instead of going on without a layer.
        ASSERT_NO_FATAL_FAILURE(makeLayer(QStringLiteral("@") + devicesFile));
        ASSERT_NO_FATAL_FAILURE(runWithOutput(device(QStringLiteral("Studio iPhone")), QSize(width, height)));
    }

    QUrl fileURL(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    // Records while the main thread keeps handling events, as in the app.
    std::shared_ptr<FinishSpy> startRecording(const QString& name, std::chrono::milliseconds duration)
    {
        auto spy = startRecordingWithSpy(*output, fileURL(name));
        EXPECT_TRUE(output->isRecording());
        // The start has to show in isRecording() before this wait, so a refused recording is
        // reported as such and not as a missing file later.
        QTest::qWait(int(duration.count()));
        return spy;
    }

    static void expectUsable(const FinishSpy& spy)
    {
        // Usable means no error, or an error that says outright that the recording finished. An
        // error that leaves the flag unset counts as a failure.
        const auto calls = spy.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(!calls[0].error || calls[0].error->recordingSuccessfullyFinished.value_or(false))
            << calls[0].error->localizedDescription.toStdString();
    }

    QTemporaryDir folder;
    QString devicesFile;
};

TEST_F(GstMovieFileOutputSessionTest, recordsTwoFilesWhileThePreviewKeepsRunning)
{
    for (const QString& name : { QStringLiteral("one.mp4"), QStringLiteral("two.mp4") }) {
        auto spy = startRecording(name, 2000ms);
        output->stopRecording();
        ASSERT_TRUE(spy->waitForCall());
        ASSERT_EQ(spy->calls().size(), 1u);
        EXPECT_FALSE(spy->calls()[0].error.has_value());
        EXPECT_FALSE(output->isRecording());
        // Two seconds were asked for. The bounds leave room for a late first frame and for a stop
        // that a busy machine delays.
        expectPlayableRecording(probeMovie(folder.filePath(name)), { width, height, fps, 1.7, 2.8 });
        EXPECT_TRUE(counter.waitForFrames(QSize(width, height)));
    }
    // Both recordings were added to and taken off a live pipeline, which must still be playing
    // afterwards.
    EXPECT_EQ(session->pipelineState(), GST_STATE_PLAYING);
}

TEST_F(GstMovieFileOutputSessionTest, aDeviceThatVanishesMidRecordingLeavesAUsableFile)
{
    auto spy = startRecording(QStringLiteral("vanished.mp4"), 1500ms);
    // An empty list takes the device away. The test never calls stopRecording() here, so the
    // finish has to come from the loss of the device.
    writeDevicesFile(devicesFile, QString());
    ASSERT_TRUE(waitUntil([&] { return !spy->calls().empty(); }, 15s));
    expectUsable(*spy);
    EXPECT_FALSE(output->isRecording());
    expectPlayableRecording(
        probeMovie(folder.filePath(QStringLiteral("vanished.mp4"))), { width, height, fps, 1.2, 2.8 });
}

TEST_F(GstMovieFileOutputSessionTest, stoppingTheSessionRightAfterStopRecordingCompletesTheFile)
{
    auto spy = startRecording(QStringLiteral("stopped.mp4"), 1500ms);
    output->stopRecording();
    // Follows the stop with no wait between, so the session may be asked to shut down while the
    // file is still being completed. It runs off the main thread, which stays free meanwhile.
    ASSERT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
    ASSERT_TRUE(spy->waitForCall());
    expectUsable(*spy);
    // Stricter than expectUsable(), which would also accept an error marked as finished: a
    // requested stop must end with no error at all.
    EXPECT_FALSE(spy->calls()[0].error.has_value());
    expectPlayableRecording(
        probeMovie(folder.filePath(QStringLiteral("stopped.mp4"))), { width, height, fps, 1.2, 2.5 });
}

// The mean brightness of rows [from, to) of the frame shown `fromEnd` seconds before the end.
double meanLuma(const QString& path, int width, int height, int fromRow, int toRow, double fromEnd)
{
    // ffmpeg seeks back from the end of the file, decodes one frame and writes it to standard
    // output as raw gray, one byte a pixel. A result of -1 means it gave no answer, which no real
    // mean can be.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-sseof"), QString::number(-fromEnd),
            QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
            QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"), QStringLiteral("-") });
    if (!ffmpeg.waitForFinished(60000))
        return -1;
    const QByteArray luma = ffmpeg.readAllStandardOutput();
    // A 320x640 frame is exactly 204800 bytes. Any other size means no frame or a frame of another
    // size, and the row arithmetic below would read the wrong pixels.
    if (luma.size() != width * height)
        return -1;
    double sum = 0;
    for (int row = fromRow; row < toRow; ++row)
        for (int column = 0; column < width; ++column)
            sum += quint8(luma[row * width + column]);
    return sum / double((toRow - fromRow) * width);
}

TEST_F(GstMovieFileOutputSessionTest, aTurnMidRecordingIsFittedIntoTheFrameSizeTheRecordingStartedWith)
{
    auto spy = startRecording(QStringLiteral("turned.mp4"), 1200ms);
    // Height goes in first, so the line reads "Studio iPhone=640x320@30": the same device by name,
    // now lying on its side.
    writeDevicesFile(devicesFile, QStringLiteral("Studio iPhone=%1x%2@%3\n").arg(height).arg(width).arg(fps));
    // Mirroring follows the turn.
    ASSERT_TRUE(counter.waitForFrames(QSize(height, width), 10));
    // Enough turned picture has to follow for the frame 0.3 seconds before the end, which is
    // measured below, to show the turned device.
    QTest::qWait(1200);
    output->stopRecording();
    ASSERT_TRUE(spy->waitForCall());
    ASSERT_EQ(spy->calls().size(), 1u);
    EXPECT_FALSE(spy->calls()[0].error.has_value()) << spy->calls()[0].error->localizedDescription.toStdString();

    const QString path = folder.filePath(QStringLiteral("turned.mp4"));
    // One frame size throughout, and every frame decodes cleanly.
    expectPlayableRecording(probeMovie(path), { width, height, fps, 2.0, 4.0 });
    // The turned picture is 320x160 in the middle of the 320x640 frame, on black above and below.
    const int band = (height - width * width / height) / 2;
    // The band is (640 - 320 * 320 / 640) / 2 = 240 rows. Four rows are left out on either side of
    // each edge, where scaling and compression blur black into picture, so this reads rows 0 to
    // 235, the next 404 to 639 and the middle 244 to 395.
    const double above = meanLuma(path, width, height, 0, band - 4, 0.3);
    const double below = meanLuma(path, width, height, height - band + 4, height, 0.3);
    const double middle = meanLuma(path, width, height, band + 4, height - band - 4, 0.3);
    // Catches the -1 of a failed measurement, which would otherwise pass as very dark.
    EXPECT_GE(above, 0);
    EXPECT_LE(above, 20.0);
    EXPECT_LE(below, 20.0);
    EXPECT_GT(middle, 30.0);
}

TEST(GstDeviceSwitch, switchingDevicesMidRecordingKeepsTheMainThreadAnsweringAndCompletesTheFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString devicesFile = folder.filePath(QStringLiteral("devices.txt"));
    // The numbered places let one pair of sizes serve both lines: the phone is 320x640 and the
    // tablet 640x320, so the switch changes the frame size as well.
    writeDevicesFile(
        devicesFile, QStringLiteral("Studio iPhone=%1x%2@%3\nStudio iPad=%2x%1@%3\n").arg(width).arg(height).arg(fps));
    CaptureManager manager(std::make_shared<GstCaptureLayer>(QStringLiteral("@") + devicesFile));
    ASSERT_TRUE(waitUntil([&] { return manager.devices().size() == 2; }, 15s));
    CaptureDevicePtr phone;
    CaptureDevicePtr tablet;
    for (const auto& device : manager.devices())
        (device->localizedName() == QStringLiteral("Studio iPhone") ? phone : tablet) = device;
    ASSERT_TRUE(phone && tablet);
    manager.startMirroring(phone);
    ASSERT_TRUE(waitUntil([&] { return manager.isRunning() && manager.movieOutput(); }, 15s));
    // Kept so that the wait after the switch can tell the tablet's output from the phone's.
    const MovieFileOutputPtr output = manager.movieOutput();
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("switched.mp4")));
    auto spy = startRecordingWithSpy(*output, url);
    ASSERT_TRUE(output->isRecording());
    QTest::qWait(1500);

    // The longest time the main thread's event loop went without answering.
    QElapsedTimer sinceBeat;
    qint64 longestGap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    // Each beat notes the time since the one before. A blocked main thread cannot run the timer,
    // so a stall of 250 ms shows up as a gap of at least that long.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceBeat.restart()); });
    sinceBeat.start();
    heartbeat.start();
    manager.startMirroring(tablet);
    // Counts the time spent inside the call itself, during which no beat could fire.
    longestGap = std::max(longestGap, sinceBeat.elapsed());
    // The switch hands the finish to the capture worker instead of waiting for it: the encoder
    // still holds frames when the call returns.
    EXPECT_TRUE(spy->calls().empty());
    // Both halves of the switch have to be over: the old file finished and a different output in
    // place on a running session.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !spy->calls().empty() && manager.isRunning() && manager.movieOutput()
                && manager.movieOutput() != output;
        },
        20s));
    // Leaves time for a late stall to show in the gaps, or for a second finish callback to reach
    // the spy.
    QTest::qWait(300);
    heartbeat.stop();
    EXPECT_LT(longestGap, 100) << "the main thread went " << longestGap << " ms without answering";

    ASSERT_EQ(spy->calls().size(), 1u);
    EXPECT_FALSE(spy->calls()[0].error.has_value()) << spy->calls()[0].error->localizedDescription.toStdString();
    expectPlayableRecording(probeMovie(url.toLocalFile()), { width, height, fps, 1.2, 2.8 });
    // The finished file says nothing about where the switch ended up, so the new input is checked
    // on its own.
    EXPECT_EQ(manager.currentInput()->device(), tablet);
}

} // namespace
