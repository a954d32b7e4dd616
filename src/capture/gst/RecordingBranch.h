#pragma once

#include "capture/CaptureLayer.h"
#include "capture/gst/GstCaptureSource.h"
#include "capture/gst/GstRef.h"
#include "capture/sound/SoundTrack.h"

#include <QUrl>
#include <atomic>
#include <functional>
#include <optional>

namespace pixmoth::capture::gst {

struct RecordingBranch;
using RecordingBranchPtr = std::shared_ptr<RecordingBranch>;

// What a recording branch is built from: the session's pipeline and tees as the recording starts.
struct RecordingBranchSetup {
    guint64 id = 0;
    QUrl url;
    GstElement* pipeline = nullptr;
    // Raw video in the session's negotiated format.
    GstElement* tee = nullptr;
    // The device's sound while it plays and the recording takes it; null for a silent file.
    GstElement* soundTee = nullptr;
    GstClockTime fragmentDuration = GST_CLOCK_TIME_NONE;
    // The device's own H.264, stored as it came instead of encoding; null to encode.
    std::shared_ptr<EncodedVideo> encoded;
    // Runs on the thread taking the pipeline out of PLAYING, before the branch's bin stops.
    std::function<void(const RecordingBranchPtr&)> beforeStopping;
    // Runs on the file sink's streaming thread when the end of stream reaches the file.
    std::function<void(const RecordingBranchPtr&)> endReachedFile;
};

// One recording's chain: a recording bin off the session's tee
//   queue → videoconvert → videoscale → I420 at the start size → H.264 encoder → h264parse → mp4mux → filesink
// or, for a device that sends H.264 itself, off its own stream (queue → h264parse → mp4mux →
// filesink); and, when the device has sound, off its sound tee (an AAC track into the same
// mp4mux, cut to the picture; see SoundTrack). The file is written as movie fragments. What the
// output's finishing keeps of each recording lives here too, guarded by the output's mutex.
struct RecordingBranch : std::enable_shared_from_this<RecordingBranch> {
    enum class Phase { recording, draining, tearingDown, finished };

    // Builds the chain (not yet in the pipeline) and requests its tee pads; null and `why` set
    // when an element is missing or will not link.
    static RecordingBranchPtr build(const RecordingBranchSetup& setup, QString* why);

    RecordingBranch() = default;
    RecordingBranch(const RecordingBranch&) = delete;
    RecordingBranch& operator=(const RecordingBranch&) = delete;
    ~RecordingBranch();

    // Adds the bin to the pipeline, starts it and links it to its tees; why not, when it fails.
    // Sound that cannot be linked leaves the recording silent, never failed.
    std::optional<QString> goLive();
    // Once the tee pad is idle: unlinks the branch and pushes the end of stream into it.
    void unlinkAndEnd();
    // Unlinks what is left, stops the bin and takes it out of the pipeline. Not on the branch's
    // own streaming threads.
    void dismantle();

    guint64 id = 0;
    QUrl url;
    std::shared_ptr<RecordingDelegate> delegate;
    GstRef<GstElement> pipeline;
    GstRef<GstElement> tee;
    GstRef<GstElement> bin;
    GstRef<GstPad> teePad;
    GstRef<GstPad> sinkPad;
    // The sound track, when the recording has one, and the sound tee's pad feeding it.
    std::shared_ptr<sound::SoundTrack> sound;
    GstRef<GstElement> soundTee;
    GstRef<GstPad> soundTeePad;
    // Running time at which the last frame that entered the branch ends.
    std::atomic<GstClockTime> pictureEnd{ GST_CLOCK_TIME_NONE };
    // Set when the branch stores the device's own H.264 instead of encoding.
    std::shared_ptr<EncodedVideo> encoded;
    std::atomic<bool> framesWritten{ false };

    // Guarded by the output's mutex.
    Phase phase = Phase::recording;
    std::optional<RecordingError> error;
    bool eosAtFileSink = false;

    // From the setup.
    std::function<void(const RecordingBranchPtr&)> endReachedFile;
};

// The id of the recording branch `object` belongs to, 0 when it is in none.
guint64 recordingBranchIdOf(GstObject* object);

} // namespace pixmoth::capture::gst
