#pragma once

#include "capture/CaptureLayer.h"

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace pixmoth::capture::gst {

// The movie-file output over GStreamer: while recording, a branch hangs off the session's tee
// (queue → encoder → h264parse → mp4mux → filesink). Encoding runs only while a branch exists.
class GstMovieFileOutput final : public MovieFileOutput, public std::enable_shared_from_this<GstMovieFileOutput> {
public:
    GstMovieFileOutput();
    ~GstMovieFileOutput() override;

    bool isRecording() const override;
    void setMovieFragmentInterval(MediaTime interval) override;
    void startRecording(const QUrl& outputFileURL, std::shared_ptr<RecordingDelegate> delegate) override;
    void stopRecording() override;

    // Called by the session when the output is added to or removed from it. The tee carries
    // raw video in the session's negotiated format; the pipeline owns the tee.
    void attachToSession(GstElement* pipeline, GstElement* tee);
    void detachFromSession();

    // Called by the session for every message on the pipeline's bus, on the session's bus
    // thread. Returns true when the message belonged to a recording branch and was handled.
    bool handleBusMessage(GstMessage* message);

    // Called by the session when its source failed (the device vanished): a running recording
    // is finished as far as it got.
    void sessionSourceDidFail(const QString& description);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace pixmoth::capture::gst
