// The movie-file output inside the real capture session, fed by a synthetic device.

#include "GstCaptureTestSupport.h"
#include "RecordingTestSupport.h"
#include "capture/gst/GstMovieFileOutput.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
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

class GstMovieFileOutputSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        devicesFile = folder.filePath(QStringLiteral("devices.txt"));
        writeDevicesFile(devicesFile, QStringLiteral("Studio iPhone=320x640@30\n"));
        layer = std::make_shared<GstCaptureLayer>(QStringLiteral("@") + devicesFile);
        session.reset(static_cast<GstCaptureSession*>(layer->makeSession(nullptr)));
        ASSERT_TRUE(session->isUsable());
        session->attachPreview(&sink);

        CaptureDevicePtr device;
        for (const auto& candidate : layer->discoverDevices(MediaType::video))
            if (candidate->localizedName() == QStringLiteral("Studio iPhone"))
                device = candidate;
        ASSERT_TRUE(device);
        auto input = layer->makeDeviceInput(device);
        ASSERT_TRUE(std::holds_alternative<CaptureDeviceInputPtr>(input));
        output = layer->makeMovieFileOutput();
        output->setMovieFragmentInterval(MediaTime::invalid());
        session->beginConfiguration();
        session->addInput(std::get<CaptureDeviceInputPtr>(input));
        ASSERT_TRUE(session->canAddOutput(output));
        session->addOutput(output);
        session->commitConfiguration();
        ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));
        ASSERT_TRUE(counter.waitForFrames(QSize(width, height)));
    }

    void TearDown() override
    {
        if (session) {
            session->detachPreview(&sink);
            EXPECT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
        }
        session.reset();
        layer.reset();
    }

    QUrl fileURL(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    // Records while the main thread keeps handling events, as in the app.
    std::shared_ptr<FinishSpy> startRecording(const QString& name, std::chrono::milliseconds duration)
    {
        auto spy = std::make_shared<FinishSpy>();
        output->startRecording(fileURL(name), spy);
        EXPECT_TRUE(output->isRecording());
        QTest::qWait(int(duration.count()));
        return spy;
    }

    static void expectUsable(const FinishSpy& spy)
    {
        const auto calls = spy.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(!calls[0].error || calls[0].error->recordingSuccessfullyFinished.value_or(false))
            << calls[0].error->localizedDescription.toStdString();
    }

    QTemporaryDir folder;
    QString devicesFile;
    QVideoSink sink;
    FrameCounter counter{ sink };
    std::shared_ptr<GstCaptureLayer> layer;
    std::unique_ptr<GstCaptureSession> session;
    MovieFileOutputPtr output;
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
        expectPlayableRecording(probeMovie(folder.filePath(name)), { width, height, fps, 1.7, 2.8 });
        EXPECT_TRUE(counter.waitForFrames(QSize(width, height)));
    }
    EXPECT_EQ(session->pipelineState(), GST_STATE_PLAYING);
}

TEST_F(GstMovieFileOutputSessionTest, aDeviceThatVanishesMidRecordingLeavesAUsableFile)
{
    auto spy = startRecording(QStringLiteral("vanished.mp4"), 1500ms);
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
    ASSERT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
    ASSERT_TRUE(spy->waitForCall());
    expectUsable(*spy);
    EXPECT_FALSE(spy->calls()[0].error.has_value());
    expectPlayableRecording(
        probeMovie(folder.filePath(QStringLiteral("stopped.mp4"))), { width, height, fps, 1.2, 2.5 });
}

} // namespace
