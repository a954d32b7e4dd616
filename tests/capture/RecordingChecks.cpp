#include "RecordingChecks.h"

#include <gtest/gtest.h>

namespace pixmoth::test {

void FinishSpy::didFinishRecording(const QUrl& url, const std::optional<capture::RecordingError>& error)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ url, error });
    m_changed.notify_all();
}

bool FinishSpy::waitForCall(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return !m_calls.empty(); });
}

std::vector<FinishSpy::Call> FinishSpy::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::shared_ptr<FinishSpy> startRecordingWithSpy(capture::MovieFileOutput& output, const QUrl& url)
{
    auto spy = std::make_shared<FinishSpy>();
    output.startRecording(url, spy);
    return spy;
}

void expectPlayableRecording(const MovieFacts& movie, const ExpectedMovie& expected)
{
    ASSERT_TRUE(movie.readable);
    EXPECT_TRUE(movie.formatName.contains(QStringLiteral("mp4")));
    EXPECT_EQ(movie.codec, QStringLiteral("h264"));
    EXPECT_EQ(movie.pixelFormat, QStringLiteral("yuv420p"));
    EXPECT_TRUE(movie.profile == QStringLiteral("High") || movie.profile == QStringLiteral("Main"))
        << movie.profile.toStdString();
    EXPECT_EQ(movie.width, expected.width);
    EXPECT_EQ(movie.height, expected.height);
    EXPECT_NEAR(movie.startTime, 0.0, 0.001);
    EXPECT_GE(movie.duration, expected.minSeconds);
    EXPECT_LE(movie.duration, expected.maxSeconds);
    // A loaded machine drops frames the encoder cannot take and a live source skips ticks; what
    // holds is that there are frames and never more than the rate allows over the file's length.
    EXPECT_GE(movie.frames, 1);
    EXPECT_LE(movie.frames, movie.duration * expected.fps + 1.0)
        << movie.frames << " frames in " << movie.duration << " s";
    EXPECT_TRUE(movie.firstFrameIsKey);
    // The encoder puts a keyframe every two seconds' worth of frames; frames that were dropped
    // stretch that in time, not in frames.
    EXPECT_LE(movie.longestKeyframeRun, 2 * expected.fps);
    EXPECT_TRUE(movie.complaints.isEmpty()) << movie.complaints.toStdString();
    EXPECT_EQ(movie.frameSizes, QStringList{ QStringLiteral("%1x%2").arg(expected.width).arg(expected.height) });
}

} // namespace pixmoth::test
