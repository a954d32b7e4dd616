/*
 * Adds a sound track to a recording: raw sound passes a queue, conversion to 48 kHz stereo and an
 * AAC encoder on its way to the muxer. A probe in front of the encoder, gate, holds the sound
 * until the picture's start is known, then cuts it to the picture's length and rewrites its
 * timestamps. The picture side reports its start, first encoded frame, progress and end; these
 * calls share their state with gate under one mutex and wake it through m_changed. The track ends
 * when the sound reaches the computed end, or through endNow if it is late, has stalled or has no
 * picture to follow.
 */
#include "capture/sound/SoundTrack.h"

#include "capture/gst/CaptureLog.h"
#include "capture/gst/RecordingBin.h"

#include <gst/audio/audio.h>

namespace pixmoth::capture::sound {

using gst::GstClockIdRef;
using gst::GstRef;
using gst::printCaptureLine;

namespace {

constexpr int rate = 48000;
constexpr int bytesPerFrame = 4; // S16LE stereo
constexpr int aacFrame = 1024;
// Raw sound held while the encoder or the file lags; sound is never dropped on the way.
constexpr GstClockTime queueTime = 3 * GST_SECOND;
// How long a track may take to reach the picture's end before it is ended where it got.
constexpr GstClockTime endDeadline = GST_SECOND;
// Sound this far behind the picture has stopped coming: the muxer would hold the picture for it.
constexpr GstClockTime stallLimit = 2 * GST_SECOND;

using TrackRef = std::weak_ptr<SoundTrack>;

void deleteTrackRef(gpointer data)
{
    delete static_cast<TrackRef*>(data);
}

// Rounds down: 1024 frames give 21,333,333 ns.
GstClockTime framesToTime(guint64 frames)
{
    return gst_util_uint64_scale(frames, GST_SECOND, rate);
}

// Rounds to the nearest frame, so that 21,333,333 ns give 1024 again; rounding down would give
// 1023 and lose a sample.
guint64 timeToFrames(GstClockTime time)
{
    return gst_util_uint64_scale_round(time, rate, GST_SECOND);
}

// Runs as an idle probe, when no buffer is passing through the pad, so the tee's branch is not cut
// in the middle of a push. The data is the track's sink pad, which then gets the end of stream
// that the tee can no longer deliver.
GstPadProbeReturn unlinkAndEnd(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    GstPad* sink = GST_PAD(data);
    if (gst_pad_is_linked(pad))
        gst_pad_unlink(pad, sink);
    gst_pad_send_event(sink, gst_event_new_eos());
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

std::shared_ptr<SoundTrack> SoundTrack::build(
    GstElement* bin, GstElement* muxer, const AacEncoderChoice& encoderChoice, QString* why)
{
    auto track = std::shared_ptr<SoundTrack>(new SoundTrack());
    track->m_primingFrames = encoderChoice.primingFrames;

    GstElement* queue = gst_element_factory_make("queue", "sound-queue");
    GstElement* convert = gst_element_factory_make("audioconvert", "sound-convert");
    GstElement* resample = gst_element_factory_make("audioresample", "sound-resample");
    GstElement* rawCaps = gst_element_factory_make("capsfilter", "sound-caps");
    // gate counts in S16LE frames of four bytes, while the encoder may want another sample format,
    // hence a second conversion behind the caps filter.
    GstElement* encoderConvert = gst_element_factory_make("audioconvert", "sound-encoder-convert");
    GstElement* encoder = makeAacEncoder(encoderChoice, "sound-encoder");
    const std::initializer_list<GstElement*> elements = { queue, convert, resample, rawCaps, encoderConvert, encoder };
    if (!gst::allElementsMade(elements)) {
        *why = encoder ? QStringLiteral("GStreamer's audio conversion elements are missing")
                       : QStringLiteral("No AAC encoder is installed");
        return nullptr;
    }
    for (GstElement* element : elements)
        gst_bin_add(GST_BIN(bin), element);

    // Zero lifts the buffer and byte limits, leaving the time limit alone to count. The queue also
    // gives gate a streaming thread of its own, so its waiting does not hold up the tee while
    // there is room.
    g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", guint64(queueTime), nullptr);
    const GstRef<GstCaps> caps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
        G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, 2, nullptr));
    g_object_set(rawCaps, "caps", caps.get(), nullptr);
    if (!gst_element_link_many(queue, convert, resample, rawCaps, encoderConvert, encoder, nullptr)) {
        *why = QStringLiteral("The sound track could not be linked");
        return nullptr;
    }
    const GstRef<GstPad> muxerPad(gst_element_request_pad_simple(muxer, "audio_%u"));
    const GstRef<GstPad> encoderSrc(gst_element_get_static_pad(encoder, "src"));
    if (!muxerPad || gst_pad_link(encoderSrc.get(), muxerPad.get()) != GST_PAD_LINK_OK) {
        *why = QStringLiteral("The muxer takes no sound track");
        return nullptr;
    }

    // The probe sits behind the resampler, where frames have a known size and rate, and before the
    // encoder, where sound can still be cut by the sample. Its weak pointer keeps the pipeline
    // from holding the track alive.
    const GstRef<GstPad> gatePad(gst_element_get_static_pad(rawCaps, "src"));
    gst_pad_add_probe(gatePad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        &SoundTrack::onGate, new TrackRef(track), deleteTrackRef);

    const GstRef<GstPad> queueSink(gst_element_get_static_pad(queue, "sink"));
    GstPad* ghost = gst_ghost_pad_new("sound", queueSink.get());
    // A failing track must never stop the sound tee.
    gst::makeChainNeverFail(ghost);
    // The bin may already be running, and a pad added to a running element has to be active to
    // accept data.
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(bin, ghost);
    track->m_sinkPad.reset(GST_PAD(gst_object_ref(ghost)));
    return track;
}

SoundTrack::~SoundTrack()
{
    if (m_deadline)
        gst_clock_id_unschedule(m_deadline.get());
}

void SoundTrack::setSourcePad(GstPad* teePad)
{
    std::lock_guard lock(m_mutex);
    // The track holds its own reference to the tee pad. With null, endNow sends the end of stream
    // straight to the sink pad.
    m_sourcePad.reset(teePad ? GST_PAD(gst_object_ref(teePad)) : nullptr);
}

void SoundTrack::pictureStarted(GstClockTime runningTime)
{
    std::lock_guard lock(m_mutex);
    // The first valid time stays; later calls do not move the start.
    if (!GST_CLOCK_TIME_IS_VALID(m_pictureStart))
        m_pictureStart = runningTime;
    m_changed.notify_all();
}

void SoundTrack::pictureEncoded(GstClockTime fileTime)
{
    std::lock_guard lock(m_mutex);
    if (m_pictureEncoded)
        return;
    m_pictureEncoded = true;
    // The first encoded frame's time in the file, taken as 0 if it has none. gate needs it as well
    // as the start before it lets sound through.
    m_pictureFileStart = GST_CLOCK_TIME_IS_VALID(fileTime) ? fileTime : 0;
    m_changed.notify_all();
}

void SoundTrack::pictureAt(GstClockTime runningTime)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stalled || m_eosPassed || m_endRequested || !m_pictureEncoded || !GST_CLOCK_TIME_IS_VALID(runningTime))
            return;
        // Until gate has seen sound, the silence is measured from the picture's start. Sound last
        // heard up to 10 s is given up when the picture reaches 12 s.
        const GstClockTime heard = GST_CLOCK_TIME_IS_VALID(m_heardUntil) ? m_heardUntil : m_pictureStart;
        if (!GST_CLOCK_TIME_IS_VALID(heard) || runningTime < heard + stallLimit)
            return;
        // Set under the lock, so the line below is printed once. endNow takes the same mutex and
        // is therefore called after this scope.
        m_stalled = true;
    }
    printCaptureLine(QStringLiteral("The sound stopped coming; the recording goes on silent"));
    endNow();
}

void SoundTrack::pictureEnded(GstClockTime runningTime)
{
    bool started = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_pictureEnded)
            return;
        m_pictureEnded = true;
        // The last condition also keeps the unsigned subtraction below from wrapping. Without a
        // usable picture there is no length to match, and the track is ended at once.
        started = GST_CLOCK_TIME_IS_VALID(m_pictureStart) && m_pictureEncoded && GST_CLOCK_TIME_IS_VALID(runningTime)
            && runningTime > m_pictureStart + m_pictureFileStart;
        if (started) {
            m_pictureEnd = runningTime;
            placeStartLocked();
            // The encoder pads its last frame: the sound's length in whole frames, primed ones
            // included, comes nearest the picture's.
            const guint64 pictureFrames = timeToFrames(runningTime - m_pictureStart - m_pictureFileStart);
            // A picture of 2 s has 96,000 frames, which rounds to 94 AAC frames or 96,256 samples.
            // With 1024 primed ones, 95,232 samples of real sound remain, about 1.984 s. If the
            // priming alone fills the total, no sound is kept.
            const guint64 total = (pictureFrames + aacFrame / 2) / aacFrame * aacFrame;
            const guint64 content = total > guint64(m_primingFrames) ? total - guint64(m_primingFrames) : 0;
            m_soundEnd = m_soundStart + framesToTime(content);
        }
        m_changed.notify_all();
    }
    if (!started) {
        endNow();
        return;
    }
    scheduleDeadline();
}

void SoundTrack::placeStartLocked()
{
    if (GST_CLOCK_TIME_IS_VALID(m_soundStart))
        return;
    // Decoders play the primed samples first: the sound kept starts that much after the picture,
    // and goes into the file at the picture's time.
    m_soundZero = m_pictureStart + framesToTime(guint64(m_primingFrames));
    m_soundStart = m_soundZero + m_pictureFileStart;
}

void SoundTrack::scheduleDeadline()
{
    const GstRef<GstClock> clock(gst_system_clock_obtain());
    GstClockIdRef id(gst_clock_new_single_shot_id(clock.get(), gst_clock_get_time(clock.get()) + endDeadline));
    // The id is moved into m_deadline below, so the plain pointer is kept for the wait.
    GstClockID waiting = id.get();
    {
        std::lock_guard lock(m_mutex);
        if (m_deadline)
            return;
        m_deadline = std::move(id);
    }
    // The callback runs on the clock's thread and holds the track weakly, so a deadline that
    // outlasts the track does nothing. If the track has already ended, endNow returns early.
    gst_clock_id_wait_async(
        waiting,
        [](GstClock*, GstClockTime, GstClockID, gpointer data) -> gboolean {
            if (auto track = static_cast<TrackRef*>(data)->lock())
                track->endNow();
            return TRUE;
        },
        new TrackRef(weak_from_this()), deleteTrackRef);
}

void SoundTrack::endNow()
{
    GstRef<GstPad> source;
    {
        std::lock_guard lock(m_mutex);
        if (m_eosPassed || m_endRequested)
            return;
        m_endRequested = true;
        // gate may be waiting for a picture that will not come. Once woken it drops the queued
        // sound, which lets the end of stream behind it through.
        m_changed.notify_all();
        if (m_sourcePad)
            source.reset(GST_PAD(gst_object_ref(m_sourcePad.get())));
    }
    // Done without the lock: the idle probe can run within gst_pad_add_probe, and the end of
    // stream makes gate take the mutex.
    if (source && gst_pad_is_linked(source.get())) {
        gst_pad_add_probe(
            source.get(), GST_PAD_PROBE_TYPE_IDLE, unlinkAndEnd, gst_object_ref(m_sinkPad.get()), gst_object_unref);
    } else {
        gst_pad_send_event(m_sinkPad.get(), gst_event_new_eos());
    }
}

bool SoundTrack::hasEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_eosPassed;
}

GstPadProbeReturn SoundTrack::onGate(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto track = static_cast<TrackRef*>(data)->lock();
    // With the track gone, data passes through unchanged.
    return track ? track->gate(pad, info) : GST_PAD_PROBE_OK;
}

GstPadProbeReturn SoundTrack::gate(GstPad* pad, GstPadProbeInfo* info)
{
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        std::lock_guard lock(m_mutex);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            // Kept because later buffers carry times in the source's segment, which gate converts
            // to running time to compare them with the picture.
            gst_event_copy_segment(event, &m_segment);
            m_haveSegment = true;
            // Buffers leave in the file's time, which starts at 0 whatever the source's segment.
            GstSegment fileTime;
            gst_segment_init(&fileTime, GST_FORMAT_TIME);
            GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_segment(&fileTime);
            // The source's segment event, replaced: its reference is the probe's to drop.
            const GstRef<GstEvent> replaced(event);
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
            // One end only: the one at the picture's end, or the one that ends it early.
            if (m_eosPassed)
                return GST_PAD_PROBE_DROP;
            m_eosPassed = true;
            m_changed.notify_all();
        }
        return GST_PAD_PROBE_OK;
    }

    // A unique_lock, since the wait releases it and the push of the end of stream below must do so
    // too.
    std::unique_lock lock(m_mutex);
    // The sound waits for the picture's first frame, which decides where it starts.
    m_changed.wait(lock, [&] {
        return (GST_CLOCK_TIME_IS_VALID(m_pictureStart) && m_pictureEncoded) || m_pictureEnded || m_endRequested
            || m_eosPassed;
    });
    if (m_eosPassed || m_endRequested || !GST_CLOCK_TIME_IS_VALID(m_pictureStart) || !m_pictureEncoded)
        return GST_PAD_PROBE_DROP;

    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    // A buffer without a timestamp, or one outside the segment, has no running time and is dropped
    // below.
    const GstClockTime start = m_haveSegment ? gst_segment_to_running_time(&m_segment, GST_FORMAT_TIME, pts) : pts;
    const guint64 frames = gst_buffer_get_size(buffer) / bytesPerFrame;
    if (!GST_CLOCK_TIME_IS_VALID(start) || frames == 0)
        return GST_PAD_PROBE_DROP;
    placeStartLocked();
    const GstClockTime end = start + framesToTime(frames);
    // Updated before the sound is cut or dropped, so sound from before the kept range still counts
    // as arriving for pictureAt.
    m_heardUntil = end;
    if (end <= m_soundStart)
        return GST_PAD_PROBE_DROP;
    if (GST_CLOCK_TIME_IS_VALID(m_soundEnd) && start >= m_soundEnd) {
        // The pushed event passes this same probe, which locks the mutex and sets m_eosPassed.
        // Holding the lock here would deadlock.
        lock.unlock();
        gst_pad_push_event(pad, gst_event_new_eos());
        return GST_PAD_PROBE_DROP;
    }

    // For 960 frames from 1.000 s to 1.020 s, a start of 1.010 s cuts 480 from the head and an end
    // of 1.015 s cuts 240 from the tail, leaving 240. The limits keep the unsigned counts from
    // wrapping when a cut exceeds the buffer.
    const guint64 head = start < m_soundStart ? std::min(frames, timeToFrames(m_soundStart - start)) : 0;
    const guint64 tail = GST_CLOCK_TIME_IS_VALID(m_soundEnd) && end > m_soundEnd
        ? std::min(frames - head, timeToFrames(end - m_soundEnd))
        : 0;
    if (head + tail >= frames)
        return GST_PAD_PROBE_DROP;
    // Rounding to whole samples can put this up to half a sample before m_soundStart; the maximum
    // taken below corrects that, so the file time cannot fall below zero.
    const GstClockTime keptStart = start + framesToTime(head);
    if (head > 0 || tail > 0)
        buffer = gst_audio_buffer_truncate(buffer, bytesPerFrame, gsize(head), gsize(frames - head - tail));
    else
        buffer = gst_buffer_make_writable(buffer);
    // In the file the sound starts where the picture does.
    GST_BUFFER_PTS(buffer) = std::max(keptStart, m_soundStart) - m_soundZero;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = framesToTime(frames - head - tail);
    // Both calls above consume the old reference and may return another buffer, so the probe has
    // to be given the new pointer.
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

} // namespace pixmoth::capture::sound
