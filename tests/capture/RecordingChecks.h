#pragma once

#include "MovieProbe.h"
#include "capture/CaptureLayer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pixmoth::test {

// Records every finish callback of a movie-file output; they arrive on GStreamer threads.
class FinishSpy final : public capture::RecordingDelegate {
public:
    struct Call {
        QUrl url;
        std::optional<capture::RecordingError> error;
    };

    void didFinishRecording(const QUrl& url, const std::optional<capture::RecordingError>& error) override;
    bool waitForCall(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    std::vector<Call> calls() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

// Starts a recording into `url`; the spy returned sees how it finishes.
std::shared_ptr<FinishSpy> startRecordingWithSpy(capture::MovieFileOutput& output, const QUrl& url);

struct ExpectedMovie {
    int width = 0;
    int height = 0;
    int fps = 0;
    double minSeconds = 0;
    double maxSeconds = 0;
};

// A standard H.264/MP4 file a browser plays: 4:2:0, browser-safe profile, starting at 0 with a
// keyframe, keyframes at most 2 s apart, of the expected size, length and frame count, every
// frame of that size, and nothing that ffprobe or ffmpeg complain about.
void expectPlayableRecording(const MovieFacts& movie, const ExpectedMovie& expected);

} // namespace pixmoth::test
