/*
 * Produces 16-bit beep sound in real time on the feed's thread. The constructor sets the caps and
 * launches run(), which waits for a start and then, block by block, lets the running time pass the
 * block's end, has the beep schedule fill the samples and pushes them. When the feed stops, the
 * inner loop ends; the next start takes a new first time and counts frames from zero.
 */
#include "capture/sound/SyntheticSoundSource.h"

#include <algorithm>
#include <chrono>
#include <gst/audio/audio.h>

namespace pixmoth::capture::sound {

namespace {

constexpr GstClockTime blockDuration = GST_SECOND / 100;

} // namespace

SyntheticSoundSource::SyntheticSoundSource(std::shared_ptr<BeepSchedule> beeps)
    : m_beeps(std::move(beeps))
    , m_feed(gst::makeOwnedElement("appsrc"))
{
    if (GstElement* appsrc = m_feed.element()) {
        GstAudioInfo info;
        gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, BeepSchedule::sampleRate, channels, nullptr);
        const gst::GstRef<GstCaps> caps(gst_audio_info_to_caps(&info));
        // A block is pushed once it has passed, as a sound card delivers it.
        g_object_set(appsrc, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "block", FALSE, "caps",
            caps.get(), "min-latency", gint64(blockDuration), "max-latency", gint64(2 * blockDuration), "max-buffers",
            guint64(50), nullptr);
    }
    // Launched after the element is set up, since run() uses it from another thread.
    m_feed.launch([this](gst::AppSourceFeed::Lock& lock) { run(lock); });
}

SyntheticSoundSource::~SyntheticSoundSource()
{
    // run() uses this object's members, so the feed has to finish before they are destroyed.
    m_feed.finish();
}

std::uint64_t SyntheticSoundSource::blocksPushed() const
{
    std::lock_guard lock(m_feed.mutex());
    return m_blocksPushed;
}

void SyntheticSoundSource::run(gst::AppSourceFeed::Lock& lock)
{
    GstElement* appsrc = m_feed.element();
    const BeepSchedule::ReadClock runningTime
        = [appsrc] { return std::uint64_t(gst_element_get_current_running_time(appsrc)); };
    while (m_feed.waitForStart(lock) && appsrc) {
        // The running time means something only once the element plays in its pipeline.
        const GstClockTime first
            = GST_STATE(appsrc) == GST_STATE_PLAYING ? m_beeps->readClock(runningTime) : GST_CLOCK_TIME_NONE;
        if (!GST_CLOCK_TIME_IS_VALID(first)) {
            m_feed.waitFor(lock, std::chrono::milliseconds(5));
            continue;
        }
        std::uint64_t frames = 0;
        while (m_feed.feeding()) {
            // Both ends come from the total frame count rather than from added durations, so
            // rounding does not pile up and a block starts exactly where the previous one ended.
            // With 480 frames a block, frames = 960 gives first + 20 ms to first + 30 ms.
            const GstClockTime start
                = first + gst_util_uint64_scale(frames, GST_SECOND, guint64(BeepSchedule::sampleRate));
            const GstClockTime end
                = first + gst_util_uint64_scale(frames + blockFrames, GST_SECOND, guint64(BeepSchedule::sampleRate));
            const GstClockTime now = m_beeps->readClock(runningTime);
            // A clock that went back (the pipeline restarted its time) starts the count again.
            if (!GST_CLOCK_TIME_IS_VALID(now) || now + blockDuration < start)
                break;
            // Waits 10 ms at most, then reads the clock and the feed's state again. A thread that
            // fell behind skips the wait and pushes block after block until it has caught up.
            if (now < end) {
                m_feed.waitFor(lock, std::chrono::nanoseconds(std::min<GstClockTime>(end - now, blockDuration)));
                continue;
            }
            gst::GstRef<GstBuffer> buffer(gst_buffer_new_allocate(nullptr, gsize(blockFrames * channels * 2), nullptr));
            GstMapInfo map;
            if (gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE)) {
                m_beeps->fill(start, reinterpret_cast<std::int16_t*>(map.data), blockFrames, channels);
                gst_buffer_unmap(buffer.get(), &map);
            }
            GST_BUFFER_PTS(buffer.get()) = start;
            GST_BUFFER_DURATION(buffer.get()) = end - start;
            GST_BUFFER_OFFSET(buffer.get()) = frames;
            if (frames == 0)
                GST_BUFFER_FLAG_SET(buffer.get(), GST_BUFFER_FLAG_DISCONT);
            // Advances even when the push below is refused, so later blocks keep their place in
            // time.
            frames += blockFrames;
            if (m_feed.push(lock, std::move(buffer)))
                ++m_blocksPushed;
        }
    }
}

} // namespace pixmoth::capture::sound
