/*
 * Draws numbered pictures on a thread of its own and pushes them into a live appsrc at a fixed
 * rate. The other methods change the state under one mutex and wake the thread, which waits while
 * inactive, applies a new format between frames and stops when the object is destroyed. Buffers
 * come from a pool that keeps a reference to each one, so a buffer can be drawn again once its
 * consumers have let go of it. A failure is remembered, and later starts report it instead of
 * producing frames.
 */
#include "capture/gst/SyntheticFrameSource.h"

#include <algorithm>
#include <chrono>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

namespace pixmoth::capture::gst {

namespace {

// Enough for the preview, a recording branch's queue and the encoder's own hold, which grows
// with the machine (x264 keeps about one and a half frames per core in flight); more means a
// consumer is stuck, and then a frame is skipped rather than memory grown.
std::size_t maxPooledBuffers()
{
    // With 8 hardware threads this allows 24 + 24 = 48 buffers. hardware_concurrency may return 0
    // when the count is unknown, which is taken as 1 and gives 27.
    return 24 + 3 * std::size_t(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

SyntheticFrameSource::SyntheticFrameSource(int width, int height, int framesPerSecond)
    : m_width(width)
    , m_height(height)
    , m_framesPerSecond(framesPerSecond)
{
    m_appsrc = gst_element_factory_make("appsrc", nullptr);
    if (m_appsrc) {
        // Takes over the floating reference, so the element stays valid for this object even after
        // a bin that held it is gone.
        gst_object_ref_sink(m_appsrc);
        // Pushing does not block: when two buffers are waiting, the oldest makes room for the new
        // one. Timestamps are set in run, so appsrc must not add its own.
        g_object_set(m_appsrc, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "block", FALSE,
            "max-buffers", guint64(2), "leaky-type", 2 /* downstream: drop the oldest */, nullptr);
    }
    m_info = gst_video_info_new();
    // Started last, because run uses the members set above.
    m_thread = std::thread([this] { run(); });
}

SyntheticFrameSource::~SyntheticFrameSource()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // The thread uses the pool, m_info and the appsrc, so it must have finished before they are
    // released.
    m_thread.join();
    releasePool();
    gst_video_info_free(m_info);
    if (m_appsrc)
        gst_object_unref(m_appsrc);
}

void SyntheticFrameSource::setFormat(int width, int height, int framesPerSecond)
{
    {
        std::lock_guard lock(m_mutex);
        // An unchanged format must not set the flag, which would make run throw away its pool and
        // restart its timing.
        if (width == m_width && height == m_height && framesPerSecond == m_framesPerSecond)
            return;
        m_width = width;
        m_height = height;
        m_framesPerSecond = framesPerSecond;
        m_formatChanged = true;
    }
    m_wake.notify_all();
}

void SyntheticFrameSource::start()
{
    bool failed = false;
    {
        std::lock_guard lock(m_mutex);
        failed = m_failed;
        m_active = !m_failed;
    }
    m_wake.notify_all();
    // A device that left before it was started is still gone.
    if (failed && m_appsrc)
        GST_ELEMENT_ERROR(m_appsrc, RESOURCE, NOT_FOUND, ("%s", m_failure.toUtf8().constData()), (nullptr));
}

void SyntheticFrameSource::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // This does not wait for the thread: a push already under way can still complete after
        // stop returns.
        m_active = false;
    }
    m_wake.notify_all();
}

void SyntheticFrameSource::fail(const QString& message)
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
    // An inactive source stays quiet here, and start posts the error later. The message is posted
    // without the lock, since bus handlers can run within this call.
    if (wasActive && m_appsrc) {
        const QByteArray text = message.toUtf8();
        GST_ELEMENT_ERROR(m_appsrc, RESOURCE, NOT_FOUND, ("%s", text.constData()), (nullptr));
    }
}

std::uint64_t SyntheticFrameSource::framesPushed() const
{
    std::lock_guard lock(m_mutex);
    return m_framesPushed;
}

void SyntheticFrameSource::applyFormatLocked()
{
    // The pooled buffers have the old picture size. Those still in use downstream live on through
    // their consumers' references.
    releasePool();
    gst_video_info_set_format(m_info, GST_VIDEO_FORMAT_I420, guint(m_width), guint(m_height));
    GST_VIDEO_INFO_FPS_N(m_info) = m_framesPerSecond;
    GST_VIDEO_INFO_FPS_D(m_info) = 1;
    if (!m_appsrc)
        return;
    GstCaps* caps = gst_video_info_to_caps(m_info);
    // One frame of latency, 33,333,333 ns at 30 frames per second. The rate must not be zero here
    // or in run.
    const gint64 period = gint64(GST_SECOND / guint64(m_framesPerSecond));
    g_object_set(m_appsrc, "caps", caps, "min-latency", period, "max-latency", period, nullptr);
    gst_caps_unref(caps);
    m_formatChanged = false;
}

// Returns a buffer with the picture drawn, or null when the pool is exhausted or memory cannot be
// had or mapped. The pool keeps ownership, so the caller must add a reference before giving the
// buffer away. Called with m_mutex held.
GstBuffer* SyntheticFrameSource::nextBuffer(std::uint64_t frameNumber)
{
    // A buffer that only the pool still references has come back from every consumer.
    PooledBuffer* slot = nullptr;
    for (PooledBuffer& pooled : m_pool) {
        if (GST_MINI_OBJECT_REFCOUNT_VALUE(pooled.buffer) == 1) {
            slot = &pooled;
            break;
        }
    }
    if (!slot) {
        if (m_pool.size() >= maxPooledBuffers())
            return nullptr;
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(m_info), nullptr);
        if (!buffer)
            return nullptr;
        m_pool.push_back({ buffer, {} });
        slot = &m_pool.back();
    }

    GstMapInfo map;
    if (!gst_buffer_map(slot->buffer, &map, GST_MAP_WRITE))
        return nullptr;
    I420Planes planes;
    planes.y = map.data + GST_VIDEO_INFO_PLANE_OFFSET(m_info, 0);
    planes.u = map.data + GST_VIDEO_INFO_PLANE_OFFSET(m_info, 1);
    planes.v = map.data + GST_VIDEO_INFO_PLANE_OFFSET(m_info, 2);
    planes.yStride = GST_VIDEO_INFO_PLANE_STRIDE(m_info, 0);
    planes.uStride = GST_VIDEO_INFO_PLANE_STRIDE(m_info, 1);
    planes.vStride = GST_VIDEO_INFO_PLANE_STRIDE(m_info, 2);
    planes.width = GST_VIDEO_INFO_WIDTH(m_info);
    planes.height = GST_VIDEO_INFO_HEIGHT(m_info);
    // The state stays with its buffer, because a reused buffer still holds the picture drawn into
    // it last, not the previous frame.
    SyntheticPicture::draw(planes, frameNumber, GST_VIDEO_INFO_FPS_N(m_info), slot->state);
    gst_buffer_unmap(slot->buffer, &map);
    return slot->buffer;
}

void SyntheticFrameSource::releasePool()
{
    for (PooledBuffer& pooled : m_pool)
        gst_buffer_unref(pooled.buffer);
    m_pool.clear();
}

void SyntheticFrameSource::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    // Counted outside the loop, so numbering continues across a stop or a format change. It
    // advances when a push succeeds; a skipped frame's number is drawn again.
    std::uint64_t frameNumber = 0;
    while (!m_quit) {
        m_wake.wait(lock, [this] { return m_quit || m_active; });
        if (m_quit)
            break;
        if (m_formatChanged)
            applyFormatLocked();

        const auto period = std::chrono::nanoseconds(std::chrono::seconds(1)) / m_framesPerSecond;
        const Clock::time_point epoch = Clock::now();
        std::uint64_t tick = 0;
        while (!m_quit && m_active && !m_formatChanged) {
            GstBuffer* buffer = nextBuffer(frameNumber);
            // There is no running time until the element has a clock; such ticks push nothing.
            const GstClockTime now = m_appsrc ? gst_element_get_current_running_time(m_appsrc) : GST_CLOCK_TIME_NONE;
            if (buffer && GST_CLOCK_TIME_IS_VALID(now)) {
                GST_BUFFER_PTS(buffer) = now;
                GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
                GST_BUFFER_DURATION(buffer) = GstClockTime(period.count());
                GST_BUFFER_OFFSET(buffer) = frameNumber;
                // The pool keeps its reference, so the buffer comes back for reuse.
                gst_buffer_ref(buffer);
                // Released during the push so that stop, fail and setFormat do not have to wait
                // for GStreamer. Whatever they change meanwhile is noticed by the wait and the
                // loop condition below.
                lock.unlock();
                const GstFlowReturn flow = gst_app_src_push_buffer(GST_APP_SRC(m_appsrc), buffer);
                lock.lock();
                if (flow == GST_FLOW_OK) {
                    ++frameNumber;
                    ++m_framesPushed;
                }
            }
            // Keep to the wall clock; when late (a busy machine), skip ticks instead of bursting.
            ++tick;
            const Clock::time_point current = Clock::now();
            Clock::time_point due = epoch + tick * period;
            // With a 10 ms period and tick 1, a time of 35 ms is past 20 ms, so tick becomes 3 + 1
            // = 4 and the next frame is due at 40 ms. A delay of up to one period skips nothing:
            // the wait returns at once and the next frame catches up.
            if (current > due + period) {
                tick = std::uint64_t((current - epoch) / period) + 1;
                due = epoch + tick * period;
            }
            m_wake.wait_until(lock, due, [this] { return m_quit || !m_active || m_formatChanged; });
        }
    }
}

} // namespace pixmoth::capture::gst
