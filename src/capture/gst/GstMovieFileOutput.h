#pragma once

#include "capture/CaptureLayer.h"
#include "capture/gst/GstCaptureSource.h"

#include <functional>
#include <gst/gst.h>
#include <memory>

namespace pixmoth::capture::gst {

// The movie-file output over GStreamer: it starts one recording at a time and finishes it,
// through the end of stream, a timeout, an error or the session stopping, into a file the
// delegate is told about. While recording, the recording's chain (RecordingBranch) hangs off the
// session's tee and sound tee; encoding runs only while one exists. A file is written as movie
// fragments while recording, so one cut by a crash or a full disk still plays, and becomes a
// plain MP4 when it is finished.
class GstMovieFileOutput final : public MovieFileOutput, public std::enable_shared_from_this<GstMovieFileOutput> {
public:
    GstMovieFileOutput();
    ~GstMovieFileOutput() override;

    bool isRecording() const override;
    // How much of a recording a crash may lose at most: the length of the fragments written while
    // recording. An invalid interval (the usual) means half a second.
    void setMovieFragmentInterval(MediaTime interval) override;
    // On unless told otherwise.
    void setRecordsSound(bool recordsSound) override;
    void startRecording(const QUrl& outputFileURL, std::shared_ptr<RecordingDelegate> delegate) override;
    void stopRecording() override;

    // Called by the session when the output is added to or removed from it. The tee carries
    // raw video in the session's negotiated format; the pipeline owns the tee. Detaching while
    // recording finishes the file first (it blocks until the file is complete, a few seconds
    // at most).
    void attachToSession(GstElement* pipeline, GstElement* tee);
    void detachFromSession();
    // Where a recording gets the device's own H.264 when it has one (then stored as it came,
    // from a keyframe on); asked as each recording starts.
    void setEncodedVideoSource(std::function<std::shared_ptr<EncodedVideo>()> source);

    // Called by the session before it takes its pipeline out of PLAYING: a running or finishing
    // recording is completed first (blocking, as detachFromSession). The output stays attached.
    void sessionWillStop();

    // Called by the session for every message on the pipeline's bus, on the session's bus
    // thread. Returns true when the message belonged to a recording branch and was handled.
    bool handleBusMessage(GstMessage* message);

    // Called by the session when its source failed (the device vanished): a running recording
    // is finished as far as it got, as a usable file.
    void sessionSourceDidFail(const QString& description);

    // Called by the session when the device's sound starts playing into `soundTee` (raw audio),
    // and with null when it stops. Recordings started while it plays have a sound track.
    void setSoundSource(GstElement* soundTee);
    // Called by the session when the sound source failed: a running recording goes on silent,
    // its sound track ending where the sound did.
    void soundSourceDidFail();

    struct Core;

private:
    std::shared_ptr<Core> d;
};

} // namespace pixmoth::capture::gst
