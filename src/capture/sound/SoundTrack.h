#pragma once

#include "capture/gst/GstRef.h"
#include "capture/sound/AacEncoderChoice.h"

#include <QString>
#include <condition_variable>
#include <gst/gst.h>
#include <memory>
#include <mutex>

namespace pixmoth::capture::sound {

// The sound track of one recording, inside its bin: "sound" sink pad → queue → audioconvert →
// audioresample → 48 kHz stereo → AAC → a new audio pad of the muxer. The sound is cut to the
// picture: what came before the first frame is left out (and as much more as the encoder
// primes with, so that the decoded sound stays in sync), and it ends where the last frame ends,
// to the encoder's frame. Any thread.
class SoundTrack : public std::enable_shared_from_this<SoundTrack> {
public:
    // Adds the elements to `bin` and the "sound" sink pad to the bin; null with `why` set when an
    // element is missing or will not link.
    static std::shared_ptr<SoundTrack> build(
        GstElement* bin, GstElement* muxer, const AacEncoderChoice& encoder, QString* why);
    ~SoundTrack();
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    // The bin's "sound" pad (owned by the bin).
    GstPad* sinkPad() const { return m_sinkPad.get(); }
    // The tee pad the track is fed from, linked by the caller; the track unlinks it when it ends
    // on its own. Takes a reference.
    void setSourcePad(GstPad* teePad);

    // Running time of the picture's first frame.
    void pictureStarted(GstClockTime runningTime);
    // The first frame left the encoder, at `fileTime` in the file (0, or later when the encoder
    // left out the frames before it): the sound starts there too, and may reach the muxer now.
    // Sound that came first would start the file on its own.
    void pictureEncoded(GstClockTime fileTime);
    // Running time of each frame: sound that stays away for long while the picture goes on is
    // ended where it got, with one line saying so.
    void pictureAt(GstClockTime runningTime);
    // Running time at which the picture's last frame ends; none when it never started. Sound that
    // does not reach that far within a second is ended where it got.
    void pictureEnded(GstClockTime runningTime);
    // The source failed or went away: end the track where it got.
    void endNow();

    bool hasEnded() const;

private:
    SoundTrack() = default;
    static GstPadProbeReturn onGate(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    GstPadProbeReturn gate(GstPad* pad, GstPadProbeInfo* info);
    void scheduleDeadline();
    void placeStartLocked();

    gst::GstRef<GstPad> m_sinkPad;
    int m_primingFrames = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    gst::GstRef<GstPad> m_sourcePad;
    GstSegment m_segment{};
    bool m_haveSegment = false;
    GstClockTime m_pictureStart = GST_CLOCK_TIME_NONE;
    bool m_pictureEncoded = false;
    GstClockTime m_pictureFileStart = 0;
    GstClockTime m_pictureEnd = GST_CLOCK_TIME_NONE;
    bool m_pictureEnded = false;
    // Running time at file time 0 (the encoder's priming included), of the first sound sample
    // kept, and of the end of the last one to keep.
    GstClockTime m_soundZero = GST_CLOCK_TIME_NONE;
    GstClockTime m_soundStart = GST_CLOCK_TIME_NONE;
    GstClockTime m_soundEnd = GST_CLOCK_TIME_NONE;
    bool m_endRequested = false;
    bool m_stalled = false;
    // Running time up to which sound has arrived.
    GstClockTime m_heardUntil = GST_CLOCK_TIME_NONE;
    bool m_eosPassed = false;
    gst::GstClockIdRef m_deadline;
};

} // namespace pixmoth::capture::sound
