// Android phones through the stand-in adb server, into the real capture session: found, mirrored,
// recorded from their own H.264, and let go of when unplugged.

#include "../GstCaptureTestSupport.h"
#include "../RecordingChecks.h"
#include "capture/CaptureManager.h"
#include "support/AdbStandIn.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::test;
using namespace std::chrono_literals;

namespace {

// The manager over the real layer, which asks the stand-in for phones and starts no adb server.
// Like the window, it mirrors whatever becomes selected.
class AndroidMirroringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        manager = std::make_unique<CaptureManager>(
            std::make_shared<GstCaptureLayer>(QString(), android::AdbServerSettings{ standIn.port(), QString() }));
        QObject::connect(manager.get(), &CaptureManager::selectedDeviceChanged, manager.get(),
            &CaptureManager::mirrorSelectedDevice);
        manager->session()->attachPreview(&sink);
    }

    void TearDown() override
    {
        if (manager)
            manager->session()->detachPreview(&sink);
        manager.reset();
    }

    bool mirroring(const QString& name, QSizeF size)
    {
        return waitUntil(
            [&] {
                return manager->isRunning() && manager->statusMessage() == QStringLiteral("Mirroring ") + name
                    && manager->frameSize() == size;
            },
            20s);
    }

    // Records for a while; the finished file's path, or empty.
    QString record(std::chrono::milliseconds length, const std::function<void()>& meanwhile = {})
    {
        const QString path = folder.filePath(QStringLiteral("phone-%1.mp4").arg(++recordings));
        auto spy = startRecordingWithSpy(*manager->movieOutput(), QUrl::fromLocalFile(path));
        QTest::qWait(int(length.count()));
        if (meanwhile)
            meanwhile();
        else
            manager->movieOutput()->stopRecording();
        if (!spy->waitForCall(20s))
            return {};
        const auto calls = spy->calls();
        if (calls.size() != 1 || (calls[0].error && !calls[0].error->recordingSuccessfullyFinished.value_or(false)))
            return {};
        return path;
    }

    AdbStandIn standIn;
    QTemporaryDir folder;
    PreviewSink sink;
    FrameCounter counter{ sink };
    std::unique_ptr<CaptureManager> manager;
    int recordings = 0;
};

TEST_F(AndroidMirroringTest, APhoneIsFoundOnceUsbDebuggingIsAllowedAndMirrored)
{
    EXPECT_TRUE(manager->devices().empty());

    // Plugged in, locked: adb lists no model for it yet.
    StandInPhone phone = standInPixel7();
    phone.state = QStringLiteral("unauthorized");
    standIn.setPhones({ phone });
    ASSERT_TRUE(waitUntil(
        [&] { return manager->statusMessage() == QStringLiteral("Unlock the phone and allow USB debugging"); }));
    EXPECT_TRUE(manager->devices().empty());
    EXPECT_FALSE(manager->hasSelectedDevice());

    phone.state = QStringLiteral("device");
    standIn.setPhones({ phone });
    ASSERT_TRUE(waitUntil([&] { return manager->devices().size() == 1; }, 2s));
    const CaptureDevicePtr device = manager->devices().front();
    EXPECT_EQ(device->uniqueID(), QStringLiteral("adb:R5CT1234ABC"));
    EXPECT_EQ(device->localizedName(), QStringLiteral("Pixel 7"));
    EXPECT_EQ(device->modelID(), QStringLiteral("panther"));
    ASSERT_TRUE(mirroring(QStringLiteral("Pixel 7"), QSizeF(360, 800)));
    EXPECT_TRUE(counter.waitForFrames(QSize(360, 800), 10));
    // The phone's version was asked once, and the stream asked for as screenrecord takes it.
    const QStringList requests = standIn.requests();
    EXPECT_EQ(requests.count(QStringLiteral("exec:getprop ro.build.version.sdk")), 1);
    EXPECT_TRUE(requests.contains(
        QStringLiteral("exec:screenrecord --output-format=h264 --bit-rate 16000000 --time-limit 0 -")))
        << requests.join(QLatin1Char('|')).toStdString();

    // A second phone that waits is left out and said so; it is new, so adb gives no name for it.
    StandInPhone galaxy = standInPixel7();
    galaxy.serial = QStringLiteral("RF8N90XYZ");
    galaxy.state = QStringLiteral("offline");
    galaxy.model = QStringLiteral("Galaxy_S23");
    standIn.setPhones({ phone, galaxy });
    EXPECT_TRUE(waitUntil(
        [&] { return manager->statusMessage() == QStringLiteral("Unlock the phone and allow USB debugging"); }));
    EXPECT_EQ(manager->devices().size(), 1u);
    EXPECT_EQ(manager->selectedDevice(), device);

    // The phone that was mirrored asks for permission again: it goes, by the name it had.
    phone.state = QStringLiteral("unauthorized");
    standIn.setPhones({ phone, galaxy });
    EXPECT_TRUE(waitUntil(
        [&] { return manager->statusMessage() == QStringLiteral("Unlock Pixel 7 and allow USB debugging"); }));
    EXPECT_TRUE(waitUntil([&] { return manager->devices().empty() && !manager->isRunning(); }));
}

TEST_F(AndroidMirroringTest, RecordingStoresThePhonesOwnStreamFromAFreshKeyframe)
{
    standIn.setPhones({ standInPixel7() });
    ASSERT_TRUE(mirroring(QStringLiteral("Pixel 7"), QSizeF(360, 800)));
    const int runsBefore = standIn.screenrecordRuns();
    const QString path = record(2500ms);
    ASSERT_FALSE(path.isEmpty());
    // A recording asks the phone for a new run, which starts with a keyframe.
    EXPECT_EQ(standIn.screenrecordRuns(), runsBefore + 1);

    const MovieFacts movie = probeMovie(path, FrameTiming::asArrived);
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.codec, QStringLiteral("h264"));
    EXPECT_EQ(movie.width, 360);
    EXPECT_EQ(movie.height, 800);
    EXPECT_TRUE(movie.firstFrameIsKey);
    EXPECT_NEAR(movie.startTime, 0.0, 0.05);
    EXPECT_GE(movie.duration, 1.8);
    EXPECT_LE(movie.duration, 2.8);
    EXPECT_GE(movie.frames, 50);
    EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();
    // Stored as the phone encoded it: its encoder's own note, with the bit rate asked of it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("bitrate=16000 ")) << "the recording was encoded again";
}

TEST_F(AndroidMirroringTest, UnpluggedWhileRecordingTheFileIsKeptAndThePhoneComesBack)
{
    standIn.setPhones({ standInPixel7() });
    ASSERT_TRUE(mirroring(QStringLiteral("Pixel 7"), QSizeF(360, 800)));
    const QString path = record(2000ms, [&] { standIn.setPhones({}); });
    ASSERT_FALSE(path.isEmpty());
    const MovieFacts movie = probeMovie(path, FrameTiming::asArrived);
    ASSERT_TRUE(movie.readable);
    EXPECT_TRUE(movie.firstFrameIsKey);
    EXPECT_GE(movie.duration, 1.5);
    EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();
    ASSERT_TRUE(waitUntil([&] { return manager->devices().empty() && !manager->hasSelectedDevice(); }));

    standIn.setPhones({ standInPixel7() });
    EXPECT_TRUE(mirroring(QStringLiteral("Pixel 7"), QSizeF(360, 800)));
    EXPECT_TRUE(counter.waitForFrames(QSize(360, 800), 5));
}

TEST_F(AndroidMirroringTest, AStillScreenKeepsItsLastPictureAndTheFileItsTrueLength)
{
    standIn.setPhones({ standInPixel7() });
    ASSERT_TRUE(mirroring(QStringLiteral("Pixel 7"), QSizeF(360, 800)));
    const QString path = record(1000ms, [&] {
        standIn.setScreenStill(true);
        const int framesWhenStill = counter.frames();
        QTest::qWait(1500);
        // Nothing new came, and mirroring did not count that as a failure.
        EXPECT_LE(counter.frames() - framesWhenStill, 2);
        EXPECT_EQ(manager->statusMessage(), QStringLiteral("Mirroring Pixel 7"));
        EXPECT_TRUE(manager->isRunning());
        standIn.setScreenStill(false);
        QTest::qWait(1000);
        manager->movieOutput()->stopRecording();
    });
    ASSERT_FALSE(path.isEmpty());
    const MovieFacts movie = probeMovie(path, FrameTiming::asArrived);
    ASSERT_TRUE(movie.readable);
    // The still stretch is one long picture, not a jump in time.
    EXPECT_GE(movie.duration, 3.0);
    EXPECT_LE(movie.duration, 4.0);
    EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();
}

TEST_F(AndroidMirroringTest, ATurnIsFollowedWhileIdleAndARecordingKeepsItsSize)
{
    const StandInPhone phone = standInPixel7();
    standIn.setPhones({ phone });
    ASSERT_TRUE(mirroring(QStringLiteral("Pixel 7"), QSizeF(360, 800)));

    // Idle: a new run at the screen's new size, whole.
    standIn.setTurned(phone.serial, true);
    ASSERT_TRUE(waitUntil([&] { return manager->frameSize() == QSizeF(800, 360); }));
    EXPECT_TRUE(counter.waitForFrames(QSize(800, 360), 5));

    // Recording: the phone keeps the size the file started with and fits the turned screen in.
    const QString path = record(1500ms, [&] {
        standIn.setTurned(phone.serial, false);
        QTest::qWait(1500);
        EXPECT_EQ(manager->frameSize(), QSizeF(800, 360));
        manager->movieOutput()->stopRecording();
    });
    ASSERT_FALSE(path.isEmpty());
    const MovieFacts movie = probeMovie(path, FrameTiming::asArrived);
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.frameSizes, QStringList{ QStringLiteral("800x360") });
    EXPECT_TRUE(movie.firstFrameIsKey);
    EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();
    // Once the recording ends, the picture follows the screen again.
    EXPECT_TRUE(waitUntil([&] { return manager->frameSize() == QSizeF(360, 800); }));
}

} // namespace
