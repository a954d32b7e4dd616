// Recordings of a device with sound: a synthetic "+sound" device whose picture flashes white
// exactly when its sound beeps, recorded by the real capture session, checked with ffmpeg.

#include "GstCaptureTestSupport.h"
#include "RecordingChecks.h"
#include "SoundProbe.h"
#include "capture/CaptureManager.h"
#include "capture/gst/GstMovieFileOutput.h"
#include "capture/sound/AacEncoderChoice.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

constexpr int width = 320;
constexpr int height = 640;
constexpr int fps = 60;
// One picture's time, about 16.7 ms at 60 fps, is the tolerance for every sync check below.
constexpr double frame = 1.0 / fps;

// "Beep Phone" becomes the line "Beep Phone=320x640@60+sound". The closing newline lets several of
// them be joined into one devices file.
QString soundDevice(const char* name)
{
    return QStringLiteral("%1=%2x%3@%4+sound\n").arg(QLatin1String(name)).arg(width).arg(height).arg(fps);
}

std::vector<double> after(std::vector<double> times, double start)
{
    std::erase_if(times, [&](double time) { return time < start; });
    return times;
}

// Two tracks that start and end together, and every beep starts with its flash.
void expectSoundInSync(const QString& path, double minSeconds)
{
    expectPlayableRecording(probeMovie(path), { width, height, fps, minSeconds, minSeconds + 3 });
    const MovieStreams streams = probeStreams(path);
    // Fatal checks, because front() on an empty list is undefined. In a helper they leave only the
    // helper; the calling test goes on.
    ASSERT_EQ(streams.video.size(), 1u);
    ASSERT_EQ(streams.audio.size(), 1u);
    const StreamFacts& video = streams.video.front();
    const StreamFacts& audio = streams.audio.front();
    EXPECT_EQ(video.codec, QStringLiteral("h264"));
    EXPECT_EQ(audio.codec, QStringLiteral("aac"));
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_NEAR(audio.startTime, video.startTime, frame);
    EXPECT_NEAR(audio.duration, video.duration, frame);

    // A beep already sounding when the take starts has its flash before the file.
    const std::vector<double> flashes = after(flashTimes(path), 0.1);
    const std::vector<double> beeps = after(beepOnsets(path), 0.1);
    // Keeps the loop below from passing on an empty list. A minimum of 3.0 s asks for at least 2
    // flashes, one of 2.5 s is cut to 2 and asks for 1.
    ASSERT_GE(flashes.size(), std::size_t(minSeconds) - 1);
    EXPECT_EQ(beeps.size(), flashes.size());
    for (const double flash : flashes) {
        // Far outside any recording, so a flash without any beep fails the comparison. With the
        // equal counts checked above, a stray beep is noticed as well.
        double nearest = 1e9;
        for (const double beep : beeps)
            if (std::abs(beep - flash) < std::abs(nearest - flash))
                nearest = beep;
        EXPECT_NEAR(nearest, flash, frame) << "the flash at " << flash << " s";
    }
}

// Starts a running session over one device with sound for each test. The device is read from a
// file, so a test can change it in the middle of a take by rewriting that file.
class GstSoundRecordingTest : public LiveSessionTest {
protected:
    void SetUp() override
    {
        if (sound::aacEncoderChoice().factoryName.empty())
            GTEST_SKIP() << "neither avenc_aac nor voaacenc is installed";
        ASSERT_TRUE(folder.isValid());
        devicesFile = folder.filePath(QStringLiteral("devices.txt"));
        writeDevicesFile(devicesFile, soundDevice("Beep Phone"));
        // A fatal failure inside a helper only ends the helper; this wrapper ends SetUp too,
        // before the layer is used.
        ASSERT_NO_FATAL_FAILURE(makeLayer(QStringLiteral("@") + devicesFile));
        const auto devices = layer->discoverDevices(MediaType::video);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices.front()->soundSourceName(), QStringLiteral("Beep Phone Beep"));
        ASSERT_NO_FATAL_FAILURE(runWithOutput(devices.front(), QSize(width, height)));
    }

    // Records one take and returns its path once the output has reported the end, so that the file
    // can be probed straight away. The wait is split around midway: 3500 ms gives 1750 ms before
    // and 1750 ms after, and whatever time midway takes comes on top. Failures here are not fatal,
    // so the path is returned even then.
    QString record(const QString& name, std::chrono::milliseconds duration, const std::function<void()>& midway = {})
    {
        const QString path = folder.filePath(name);
        auto spy = startRecordingWithSpy(*output, QUrl::fromLocalFile(path));
        QTest::qWait(int(duration.count() / 2));
        if (midway)
            midway();
        QTest::qWait(int(duration.count() / 2));
        output->stopRecording();
        EXPECT_TRUE(spy->waitForCall());
        const auto calls = spy->calls();
        EXPECT_EQ(calls.size(), 1u);
        if (!calls.empty() && calls[0].error)
            ADD_FAILURE() << calls[0].error->localizedDescription.toStdString();
        return path;
    }

    QTemporaryDir folder;
    QString devicesFile;
};

TEST_F(GstSoundRecordingTest, aShortTakeHasPictureAndSoundInSync)
{
    expectSoundInSync(record(QStringLiteral("short.mp4"), 3500ms), 3.0);
    // A second take from the same session starts in sync again.
    expectSoundInSync(record(QStringLiteral("again.mp4"), 2500ms), 2.0);
}

TEST_F(GstSoundRecordingTest, withRecordSoundOffTheFileHasThePictureAlone)
{
    // Only the recording is told to leave the sound out; the device still has it. The file must
    // then have no audio stream at all, not a silent one.
    output->setRecordsSound(false);
    const QString path = record(QStringLiteral("silent.mp4"), 2000ms);
    expectPlayableRecording(probeMovie(path), { width, height, fps, 1.6, 3.0 });
    const MovieStreams streams = probeStreams(path);
    EXPECT_EQ(streams.video.size(), 1u);
    EXPECT_TRUE(streams.audio.empty());
}

TEST_F(GstSoundRecordingTest, soundThatDiesMidTakeLeavesTheWholePictureAndTheSoundBefore)
{
    QString printed;
    QString path;
    {
        StdoutCapture out;
        path = record(QStringLiteral("died.mp4"), 5000ms, [&] {
            // The same name, size and rate without "+sound": the sound goes away while the
            // picture's description stays as it was.
            writeDevicesFile(devicesFile, QStringLiteral("Beep Phone=%1x%2@%3\n").arg(width).arg(height).arg(fps));
            // Output is gathered over the polls, and the second half of the take starts only after
            // the failure was reported, so the picture surely outlasts the sound.
            EXPECT_TRUE(waitUntil([&] {
                printed += out.take();
                return printed.contains(QStringLiteral("The sound of \"Beep Phone\" failed"));
            }));
        });
        printed += out.take();
    }
    // The take is asked to last 5 s. The upper bound leaves room for the time spent waiting for
    // the message midway.
    expectPlayableRecording(probeMovie(path), { width, height, fps, 4.5, 7.0 });
    const MovieStreams streams = probeStreams(path);
    ASSERT_EQ(streams.audio.size(), 1u);
    ASSERT_EQ(streams.video.size(), 1u);
    // The sound ends where it died, about half-way; the picture goes on to the stop.
    EXPECT_GT(streams.audio.front().duration, 1.5);
    // With the sound gone after about 2.5 s of some 5 s, the gap is well above the one second
    // asked for.
    EXPECT_LT(streams.audio.front().duration, streams.video.front().duration - 1.0);
    const std::vector<double> beeps = after(beepOnsets(path), 0.1);
    const std::vector<double> flashes = after(flashTimes(path), 0.1);
    ASSERT_GE(beeps.size(), 2u);
    // There must be flashes after the last beep. This also keeps flashes[i] in range in the loop
    // below.
    ASSERT_GT(flashes.size(), beeps.size());
    // Pairing by index works as both lists start at the same moment of the take: the beeps match
    // the first flashes one to one.
    for (std::size_t i = 0; i < beeps.size(); ++i)
        EXPECT_NEAR(beeps[i], flashes[i], frame);
    // One line says why; the picture was never interrupted.
    EXPECT_EQ(printed.count(QStringLiteral("recording goes on silent")), 1) << printed.toStdString();
    EXPECT_EQ(session->pipelineState(), GST_STATE_PLAYING);
}

// Goes through CaptureManager instead of the fixture's bare session, since the switch from one
// device to the next is what is tested.
TEST(GstSoundDeviceSwitch, aTakeAfterSwitchingDevicesIsInSync)
{
    if (sound::aacEncoderChoice().factoryName.empty())
        GTEST_SKIP() << "neither avenc_aac nor voaacenc is installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString devicesFile = folder.filePath(QStringLiteral("devices.txt"));
    writeDevicesFile(devicesFile, soundDevice("Beep Phone") + soundDevice("Beep Pad"));
    CaptureManager manager(std::make_shared<GstCaptureLayer>(QStringLiteral("@") + devicesFile));
    ASSERT_TRUE(waitUntil([&] { return manager.devices().size() == 2; }, 15s));
    // Mirrors both devices in turn without stopping in between, so the second start happens while
    // the first device is still running.
    for (const auto& device : manager.devices()) {
        manager.startMirroring(device);
        ASSERT_TRUE(
            waitUntil([&] { return manager.isRunning() && manager.selectedDeviceName().isEmpty() == false; }, 15s));
        // Running with some device selected may still describe the previous one. Only the message
        // with this device's name shows that the switch is complete.
        ASSERT_TRUE(waitUntil(
            [&] { return manager.statusMessage() == QStringLiteral("Mirroring ") + device->localizedName(); }, 15s));
    }
    const MovieFileOutputPtr output = manager.movieOutput();
    ASSERT_TRUE(output);
    const QString path = folder.filePath(QStringLiteral("switched.mp4"));
    auto spy = startRecordingWithSpy(*output, QUrl::fromLocalFile(path));
    QTest::qWait(3000);
    output->stopRecording();
    ASSERT_TRUE(spy->waitForCall());
    // Fatal, as the checks that follow need a finished file. The message is only evaluated when
    // there is an error to read.
    ASSERT_FALSE(spy->calls().front().error.has_value())
        << spy->calls().front().error->localizedDescription.toStdString();
    expectSoundInSync(path, 2.5);
    manager.stopMirroring();
    EXPECT_TRUE(waitUntil([&] { return !manager.isRunning(); }, 15s));
}

} // namespace
