#include "capture/sound/SyntheticSoundSource.h"

#include <algorithm>
#include <chrono>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>

namespace pixmoth::capture::sound {

namespace {

constexpr GstClockTime blockDuration = GST_SECOND / 100;

} // namespace

SyntheticSoundSource::SyntheticSoundSource(std::shared_ptr<BeepSchedule> beeps)
    : m_beeps(std::move(beeps))
{
    m_appsrc = gst::makeOwnedElement("appsrc");
    if (m_appsrc) {
        GstAudioInfo info;
        gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, BeepSchedule::sampleRate, channels, nullptr);
        const gst::GstRef<GstCaps> caps(gst_audio_info_to_caps(&info));
        // A block is pushed once it has passed, as a sound card delivers it.
        g_object_set(m_appsrc.get(), "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "block", FALSE,
            "caps", caps.get(), "min-latency", gint64(blockDuration), "max-latency", gint64(2 * blockDuration),
            "max-buffers", guint64(50), nullptr);
    }
    m_thread = std::thread([this] { run(); });
}

SyntheticSoundSource::~SyntheticSoundSource()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SyntheticSoundSource::start()
{
    bool failed = false;
    {
        std::lock_guard lock(m_mutex);
        failed = m_failed;
        m_active = !m_failed;
    }
    m_wake.notify_all();
    if (failed && m_appsrc)
        GST_ELEMENT_ERROR(m_appsrc.get(), RESOURCE, NOT_FOUND, ("%s", m_failure.toUtf8().constData()), (nullptr));
}

void SyntheticSoundSource::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_active = false;
    }
    m_wake.notify_all();
}

void SyntheticSoundSource::fail(const QString& message)
{
    bool wasActive = false;
    {
        std::lock_guard lock(m_mutex);
        wasActive = m_active;
        m_active = false;
        m_failed = true;
        m_failure = message;
    }
    m_wake.notify_all();
    if (wasActive && m_appsrc)
        GST_ELEMENT_ERROR(m_appsrc.get(), RESOURCE, NOT_FOUND, ("%s", message.toUtf8().constData()), (nullptr));
}

std::uint64_t SyntheticSoundSource::blocksPushed() const
{
    std::lock_guard lock(m_mutex);
    return m_blocksPushed;
}

void SyntheticSoundSource::run()
{
    const BeepSchedule::ReadClock runningTime
        = [this] { return std::uint64_t(gst_element_get_current_running_time(m_appsrc.get())); };
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        m_wake.wait(lock, [this] { return m_quit || m_active; });
        if (m_quit || !m_appsrc)
            break;
        // The running time means something only once the element plays in its pipeline.
        const GstClockTime first
            = GST_STATE(m_appsrc.get()) == GST_STATE_PLAYING ? m_beeps->readClock(runningTime) : GST_CLOCK_TIME_NONE;
        if (!GST_CLOCK_TIME_IS_VALID(first)) {
            m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_quit || !m_active; });
            continue;
        }
        std::uint64_t frames = 0;
        while (!m_quit && m_active) {
            const GstClockTime start
                = first + gst_util_uint64_scale(frames, GST_SECOND, guint64(BeepSchedule::sampleRate));
            const GstClockTime end
                = first + gst_util_uint64_scale(frames + blockFrames, GST_SECOND, guint64(BeepSchedule::sampleRate));
            const GstClockTime now = m_beeps->readClock(runningTime);
            // A clock that went back (the pipeline restarted its time) starts the count again.
            if (!GST_CLOCK_TIME_IS_VALID(now) || now + blockDuration < start)
                break;
            if (now < end) {
                m_wake.wait_for(lock, std::chrono::nanoseconds(std::min<GstClockTime>(end - now, blockDuration)),
                    [this] { return m_quit || !m_active; });
                continue;
            }
            GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(blockFrames * channels * 2), nullptr);
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
                m_beeps->fill(start, reinterpret_cast<std::int16_t*>(map.data), blockFrames, channels);
                gst_buffer_unmap(buffer, &map);
            }
            GST_BUFFER_PTS(buffer) = start;
            GST_BUFFER_DURATION(buffer) = end - start;
            GST_BUFFER_OFFSET(buffer) = frames;
            if (frames == 0)
                GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
            frames += blockFrames;
            lock.unlock();
            const GstFlowReturn flow = gst_app_src_push_buffer(GST_APP_SRC(m_appsrc.get()), buffer);
            lock.lock();
            if (flow == GST_FLOW_OK)
                ++m_blocksPushed;
        }
    }
}

} // namespace pixmoth::capture::sound
