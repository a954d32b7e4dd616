#pragma once

#include "capture/gst/GstMovieFileOutput.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pixmoth::test {

// What the stand-in device's sound plays.
enum class TestSound { none, tone, silence };

// A live session stand-in: videotestsrc (is-live) → tee → queue → fakesink (the preview), with a
// bus thread that hands every message to the attached output first, as the session does.
class RecordingTestPipeline {
public:
    // With a sound, it plays live into a sound tee, as a device's sound does in the session
    // (silence: digital zeros, as a capture card's sound often is).
    RecordingTestPipeline(int width, int height, int fps, TestSound sound = TestSound::none);
    // A source that sends `frames` frames as fast as a recording takes them, starting when the
    // first recording does, then ends the stream.
    RecordingTestPipeline(int width, int height, int fps, int frames);
    ~RecordingTestPipeline();
    RecordingTestPipeline(const RecordingTestPipeline&) = delete;
    RecordingTestPipeline& operator=(const RecordingTestPipeline&) = delete;

    bool start();
    void attach(const std::shared_ptr<capture::gst::GstMovieFileOutput>& output);

    GstElement* pipeline() const { return m_pipeline; }
    GstElement* tee() const { return m_tee; }

    // Running time of the pipeline now.
    GstClockTime runningTime() const;
    // Blocks until the pipeline's running time has advanced by `duration`.
    void runFor(std::chrono::milliseconds duration) const;

    // Frames that reached the preview sink so far.
    int previewFrames() const { return m_previewFrames; }
    // Errors on the bus that no output claimed, as text.
    std::vector<QString> unclaimedErrors() const;

    // The device goes silent: the source pushes no more frames.
    void silenceSource();
    // The device vanishes: the source stops with a streaming error (and EOS downstream).
    void failSource();

private:
    void busLoop();
    void build(const std::string& description);

    GstElement* m_pipeline = nullptr;
    GstElement* m_source = nullptr;
    GstElement* m_tee = nullptr;
    GstElement* m_soundTee = nullptr;
    std::shared_ptr<capture::gst::GstMovieFileOutput> m_output;
    std::atomic<int> m_previewFrames{ 0 };
    std::atomic<int> m_sourceMode{ 0 };
    std::atomic<bool> m_stopBus{ false };
    mutable std::mutex m_mutex;
    std::vector<QString> m_unclaimedErrors;
    std::thread m_busThread;
};

} // namespace pixmoth::test
