#include "capture/gst/GstMovieFileOutput.h"

#include "RecordingTestPipeline.h"
#include "RecordingTestSupport.h"
#include "capture/gst/H264EncoderChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;
using pixmoth::capture::MediaTime;
using pixmoth::capture::RecordingDelegate;
using pixmoth::capture::RecordingError;
using pixmoth::capture::gst::GstMovieFileOutput;
using pixmoth::test::FinishSpy;
using pixmoth::test::MovieFacts;
using pixmoth::test::probeMovie;
using pixmoth::test::RecordingTestPipeline;

namespace {

constexpr int width = 320;
constexpr int height = 640;
constexpr int fps = 30;

class GstMovieFileOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(session.start());
        session.attach(output);
    }

    QUrl fileURL(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    // Records for `duration` and waits for the finish callback.
    std::shared_ptr<FinishSpy> record(const QUrl& url, std::chrono::milliseconds duration)
    {
        auto spy = std::make_shared<FinishSpy>();
        output->startRecording(url, spy);
        EXPECT_TRUE(output->isRecording());
        session.runFor(duration);
        EXPECT_TRUE(output->isRecording());
        EXPECT_TRUE(spy->calls().empty());
        output->stopRecording();
        EXPECT_TRUE(spy->waitForCall());
        EXPECT_FALSE(output->isRecording());
        return spy;
    }

    static void expectPlayableRecording(const MovieFacts& movie, double minSeconds, double maxSeconds)
    {
        pixmoth::test::expectPlayableRecording(movie, { width, height, fps, minSeconds, maxSeconds });
    }

    QTemporaryDir folder;
    RecordingTestPipeline session{ width, height, fps };
    std::shared_ptr<GstMovieFileOutput> output = std::make_shared<GstMovieFileOutput>();
};

TEST_F(GstMovieFileOutputTest, recordsTwoPlayableFilesInARowWhileThePreviewRuns)
{
    for (const QString& name : { QStringLiteral("first.mp4"), QStringLiteral("second.mp4") }) {
        const int previewBefore = session.previewFrames();
        auto spy = record(fileURL(name), 2000ms);
        const auto calls = spy->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].url, fileURL(name));
        EXPECT_FALSE(calls[0].error.has_value()) << calls[0].error->localizedDescription.toStdString();
        expectPlayableRecording(probeMovie(folder.filePath(name)), 1.8, 2.6);
        EXPECT_GE(session.previewFrames() - previewBefore, 2 * fps - 5);
    }
    EXPECT_TRUE(session.unclaimedErrors().empty());
    GstState state = GST_STATE_NULL;
    gst_element_get_state(session.pipeline(), &state, nullptr, 0);
    EXPECT_EQ(state, GST_STATE_PLAYING);
    // The branches are gone: only the preview hangs off the tee.
    EXPECT_EQ(GST_ELEMENT(session.tee())->numsrcpads, 1);
}

TEST_F(GstMovieFileOutputTest, aFailedWriteEndsUnusableAndTheNextRecordingWorks)
{
    struct Case {
        const char* what;
        QUrl url;
    };
    const Case cases[] = {
        { "disk full", QUrl::fromLocalFile(QStringLiteral("/dev/full")) },
        { "folder removed", fileURL(QStringLiteral("gone/recording.mp4")) },
    };
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.what);
        auto spy = std::make_shared<FinishSpy>();
        output->startRecording(failure.url, spy);
        ASSERT_TRUE(spy->waitForCall());
        const auto calls = spy->calls();
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_TRUE(calls[0].error.has_value());
        EXPECT_FALSE(calls[0].error->localizedDescription.isEmpty());
        EXPECT_EQ(calls[0].error->recordingSuccessfullyFinished, std::optional<bool>(false));
        EXPECT_FALSE(output->isRecording());

        const int previewBefore = session.previewFrames();
        const QString after = QStringLiteral("after %1.mp4").arg(QLatin1String(failure.what));
        auto next = record(fileURL(after), 1000ms);
        ASSERT_EQ(next->calls().size(), 1u);
        EXPECT_FALSE(next->calls()[0].error.has_value());
        expectPlayableRecording(probeMovie(folder.filePath(after)), 0.8, 1.6);
        EXPECT_GT(session.previewFrames(), previewBefore);
        EXPECT_EQ(spy->calls().size(), 1u);
    }
}

TEST_F(GstMovieFileOutputTest, neverWritesOverAnExistingRecording)
{
    const QString path = folder.filePath(QStringLiteral("same second.mp4"));
    auto first = record(QUrl::fromLocalFile(path), 1000ms);
    ASSERT_EQ(first->calls().size(), 1u);
    const QByteArray finished = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(finished.isEmpty());

    auto second = std::make_shared<FinishSpy>();
    output->startRecording(QUrl::fromLocalFile(path), second);
    ASSERT_TRUE(second->waitForCall());
    ASSERT_EQ(second->calls().size(), 1u);
    ASSERT_TRUE(second->calls()[0].error.has_value());
    EXPECT_EQ(second->calls()[0].error->recordingSuccessfullyFinished, std::optional<bool>(false));
    EXPECT_FALSE(output->isRecording());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), finished);
}

TEST_F(GstMovieFileOutputTest, aSourceThatFailsMidRecordingLeavesAUsableFile)
{
    auto spy = std::make_shared<FinishSpy>();
    const QUrl url = fileURL(QStringLiteral("vanished.mp4"));
    output->startRecording(url, spy);
    session.runFor(1500ms);
    session.failSource();
    ASSERT_TRUE(spy->waitForCall());
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(!calls[0].error || calls[0].error->recordingSuccessfullyFinished.value_or(false));
    EXPECT_FALSE(output->isRecording());
    expectPlayableRecording(probeMovie(url.toLocalFile()), 1.3, 2.0);
}

TEST_F(GstMovieFileOutputTest, aSourceThatGoesSilentIsFinishedWhenTheSessionReportsIt)
{
    auto spy = std::make_shared<FinishSpy>();
    const QUrl url = fileURL(QStringLiteral("silent.mp4"));
    output->startRecording(url, spy);
    session.runFor(1500ms);
    session.silenceSource();
    output->sessionSourceDidFail(QStringLiteral("The device was unplugged"));
    ASSERT_TRUE(spy->waitForCall());
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].error.has_value());
    expectPlayableRecording(probeMovie(url.toLocalFile()), 1.3, 2.0);
}

TEST_F(GstMovieFileOutputTest, aRecordingLongerThanItsReservedIndexFinishesCompleteAndUsable)
{
    output->setMaxRecordedDuration(MediaTime{ 4, 1, true });
    auto spy = std::make_shared<FinishSpy>();
    const QUrl url = fileURL(QStringLiteral("long.mp4"));
    output->startRecording(url, spy);
    ASSERT_TRUE(spy->waitForCall(20s));
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].error.has_value());
    EXPECT_EQ(calls[0].error->recordingSuccessfullyFinished, std::optional<bool>(true));
    expectPlayableRecording(probeMovie(url.toLocalFile()), 1.5, 4.0);

    output->setMaxRecordedDuration(MediaTime::invalid());
    auto next = record(fileURL(QStringLiteral("next.mp4")), 1000ms);
    EXPECT_FALSE(next->calls().at(0).error.has_value());
}

TEST_F(GstMovieFileOutputTest, detachingWhileRecordingFinishesTheFileFirst)
{
    auto spy = std::make_shared<FinishSpy>();
    const QUrl url = fileURL(QStringLiteral("detached.mp4"));
    output->startRecording(url, spy);
    session.runFor(1500ms);
    output->detachFromSession();
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].error.has_value());
    EXPECT_FALSE(output->isRecording());
    expectPlayableRecording(probeMovie(url.toLocalFile()), 1.3, 2.0);
}

TEST_F(GstMovieFileOutputTest, aSessionThatStopsItsPipelineMidRecordingGetsTheFileCompletedFirst)
{
    for (const bool stopFirst : { true, false }) {
        SCOPED_TRACE(stopFirst ? "stop, then the pipeline stops at once" : "the pipeline stops while recording");
        ASSERT_TRUE(session.start());
        auto spy = std::make_shared<FinishSpy>();
        const QUrl url = fileURL(stopFirst ? QStringLiteral("stopped.mp4") : QStringLiteral("cut.mp4"));
        output->startRecording(url, spy);
        session.runFor(1500ms);
        if (stopFirst)
            output->stopRecording();
        gst_element_set_state(session.pipeline(), GST_STATE_NULL);
        ASSERT_TRUE(spy->waitForCall());
        const auto calls = spy->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].error.has_value()) << calls[0].error->localizedDescription.toStdString();
        EXPECT_FALSE(output->isRecording());
        expectPlayableRecording(probeMovie(url.toLocalFile()), 1.3, 2.0);
    }
}

TEST_F(GstMovieFileOutputTest, stoppingAtOnceCallsTheDelegateExactlyOnce)
{
    auto spy = std::make_shared<FinishSpy>();
    const QUrl url = fileURL(QStringLiteral("instant.mp4"));
    output->startRecording(url, spy);
    output->stopRecording();
    output->stopRecording();
    ASSERT_TRUE(spy->waitForCall());
    session.runFor(300ms);
    const auto calls = spy->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(output->isRecording());
    // Either a usable file or a clear refusal, never a usable claim for an unplayable file.
    if (!calls[0].error || calls[0].error->recordingSuccessfullyFinished.value_or(false)) {
        EXPECT_TRUE(probeMovie(url.toLocalFile()).readable);
    }

    auto next = record(fileURL(QStringLiteral("after-instant.mp4")), 1000ms);
    EXPECT_FALSE(next->calls().at(0).error.has_value());
}

TEST(GstMovieFileOutputAlone, refusesToRecordWithoutARunningSession)
{
    auto output = std::make_shared<GstMovieFileOutput>();
    auto spy = std::make_shared<FinishSpy>();
    const QUrl url = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("never.mp4")));
    output->startRecording(url, spy);
    EXPECT_FALSE(output->isRecording());
    ASSERT_EQ(spy->calls().size(), 1u);
    ASSERT_TRUE(spy->calls()[0].error.has_value());
    EXPECT_EQ(spy->calls()[0].error->recordingSuccessfullyFinished, std::optional<bool>(false));
    EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
}

TEST(GstMovieFileOutputAlone, encoderProbeAcceptsOnlyEncodersThatReallyEncode)
{
    EXPECT_TRUE(pixmoth::capture::gst::h264EncoderNegotiates("x264enc", "high"));
    EXPECT_FALSE(pixmoth::capture::gst::h264EncoderNegotiates("no-such-encoder", "high"));
    // A factory that exists but does not produce H.264.
    EXPECT_FALSE(pixmoth::capture::gst::h264EncoderNegotiates("jpegenc", "high"));
    EXPECT_FALSE(pixmoth::capture::gst::h264EncoderChoice().factoryName.empty());
}

TEST(GstMovieFileOutputCrash, aRecordingKilledMidwayStillPlays)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("killed.mp4"));
    QProcess child;
    child.start(QStringLiteral(PIXMOTH_RECORD_UNTIL_KILLED), { path });
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    while (!said.contains("recording") && child.waitForReadyRead(20000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("recording")) << said.toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const MovieFacts movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.codec, QStringLiteral("h264"));
    EXPECT_GT(movie.duration, 1.0);
    EXPECT_GT(movie.frames, fps);
    EXPECT_TRUE(movie.firstFrameIsKey);
}

} // namespace
