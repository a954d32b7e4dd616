#include "capture/synthetic/SyntheticFrameSource.h"

#include "capture/FrameTimeline.h"
#include "capture/synthetic/FrameStamp.h"

#include <algorithm>
#include <chrono>
#include <gst/video/gstvideopool.h>
#include <gst/video/video.h>
#include <sched.h>
#include <utility>

namespace pixmoth::capture::synthetic {

namespace {

// A video buffer pool that counts the buffers it holds memory for and those handed out, so the
// source can tell when buffers lie idle (a recording stopped) and give their memory back.
struct CountingPool {
    GstVideoBufferPool parent;
    gint allocated;
    gint inUse;
};

struct CountingPoolClass {
    GstVideoBufferPoolClass parentClass;
};

G_DEFINE_TYPE(CountingPool, pixmoth_counting_pool, GST_TYPE_VIDEO_BUFFER_POOL)

CountingPool* counting(GstBufferPool* pool)
{
    return reinterpret_cast<CountingPool*>(pool);
}

GstBufferPoolClass* parentPoolClass()
{
    return GST_BUFFER_POOL_CLASS(pixmoth_counting_pool_parent_class);
}

// A buffer the parent class made or handed out counts; one it freed or took back counts off.
GstFlowReturn counted(GstFlowReturn flow, gint& count)
{
    if (flow == GST_FLOW_OK)
        g_atomic_int_inc(&count);
    return flow;
}

GstFlowReturn countedAlloc(GstBufferPool* pool, GstBuffer** buffer, GstBufferPoolAcquireParams* params)
{
    return counted(parentPoolClass()->alloc_buffer(pool, buffer, params), counting(pool)->allocated);
}

void countedFree(GstBufferPool* pool, GstBuffer* buffer)
{
    g_atomic_int_add(&counting(pool)->allocated, -1);
    parentPoolClass()->free_buffer(pool, buffer);
}

GstFlowReturn countedAcquire(GstBufferPool* pool, GstBuffer** buffer, GstBufferPoolAcquireParams* params)
{
    return counted(parentPoolClass()->acquire_buffer(pool, buffer, params), counting(pool)->inUse);
}

void countedRelease(GstBufferPool* pool, GstBuffer* buffer)
{
    g_atomic_int_add(&counting(pool)->inUse, -1);
    parentPoolClass()->release_buffer(pool, buffer);
}

void pixmoth_counting_pool_class_init(CountingPoolClass* klass)
{
    GstBufferPoolClass* pool = GST_BUFFER_POOL_CLASS(klass);
    pool->alloc_buffer = countedAlloc;
    pool->free_buffer = countedFree;
    pool->acquire_buffer = countedAcquire;
    pool->release_buffer = countedRelease;
}

void pixmoth_counting_pool_init(CountingPool* self)
{
    self->allocated = 0;
    self->inUse = 0;
}

// What was last drawn into a pooled buffer; kept on the buffer while it is reused.
GQuark pictureStateQuark()
{
    static const GQuark quark = g_quark_from_static_string("pixmoth-synthetic-picture");
    return quark;
}

SyntheticPicture::BufferState& pictureState(GstBuffer* buffer)
{
    auto* state = static_cast<SyntheticPicture::BufferState*>(
        gst_mini_object_get_qdata(GST_MINI_OBJECT(buffer), pictureStateQuark()));
    if (!state) {
        state = new SyntheticPicture::BufferState();
        gst_mini_object_set_qdata(GST_MINI_OBJECT(buffer), pictureStateQuark(), state,
            [](gpointer data) { delete static_cast<SyntheticPicture::BufferState*>(data); });
    }
    return *state;
}

// Idle buffers are given back when the most in use over this long stayed below what is held.
constexpr int trimCheckSeconds = 2;
// Buffers kept beyond the recent peak, for jitter.
constexpr int spareBuffers = 2;
// Frames waiting to enter the pipeline, at most.
constexpr int queuedFrames = 4;

} // namespace

int SyntheticFrameSource::maxPooledBuffers()
{
    // x264 keeps about one and a half frames per core in flight; more than this bound means a
    // consumer is stuck, and then a frame is skipped rather than memory grown.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    if (usable <= 0)
        usable = int(std::max(1u, std::thread::hardware_concurrency()));
    return 24 + 3 * usable;
}

SyntheticFrameSource::SyntheticFrameSource(
    int width, int height, int framesPerSecond, bool stamped, std::shared_ptr<sound::BeepSchedule> beeps)
    : m_beeps(std::move(beeps))
    , m_width(width)
    , m_height(height)
    , m_framesPerSecond(framesPerSecond)
    , m_stamped(stamped)
    , m_feed(gst::makeOwnedElement("appsrc"))
{
    if (GstElement* appsrc = m_feed.element()) {
        // Queued like a capture driver's buffers: a few frames ride out a streaming thread held up
        // for a moment (a recording's encoder starting), and only then is the oldest dropped. No byte
        // limit: appsrc's default is smaller than one phone-sized frame, which left room for one.
        g_object_set(appsrc, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "block", FALSE,
            "max-buffers", guint64(queuedFrames), "max-bytes", guint64(0), "leaky-type", 2 /* downstream */, nullptr);
    }
    m_info = gst_video_info_new();
    m_feed.launch([this](gst::AppSourceFeed::Lock& lock) { run(lock); });
}

SyntheticFrameSource::~SyntheticFrameSource()
{
    m_feed.finish();
    releasePool();
    gst_video_info_free(m_info);
}

void SyntheticFrameSource::setFormat(int width, int height, int framesPerSecond)
{
    {
        std::lock_guard lock(m_feed.mutex());
        if (width == m_width && height == m_height && framesPerSecond == m_framesPerSecond)
            return;
        m_width = width;
        m_height = height;
        m_framesPerSecond = framesPerSecond;
        m_formatChanged = true;
    }
    m_feed.wake();
}

void SyntheticFrameSource::setStamped(bool stamped)
{
    std::lock_guard lock(m_feed.mutex());
    m_stamped = stamped;
}

std::uint64_t SyntheticFrameSource::framesPushed() const
{
    std::lock_guard lock(m_feed.mutex());
    return m_framesPushed;
}

std::uint64_t SyntheticFrameSource::framesSkipped() const
{
    std::lock_guard lock(m_feed.mutex());
    return m_framesSkipped;
}

int SyntheticFrameSource::pooledBuffers() const
{
    std::lock_guard lock(m_feed.mutex());
    return m_pool ? g_atomic_int_get(&counting(m_pool.get())->allocated) : 0;
}

void SyntheticFrameSource::applyFormatLocked()
{
    gst_video_info_set_format(m_info, GST_VIDEO_FORMAT_I420, guint(m_width), guint(m_height));
    GST_VIDEO_INFO_FPS_N(m_info) = m_framesPerSecond;
    GST_VIDEO_INFO_FPS_D(m_info) = 1;
    replacePool();
    GstElement* appsrc = m_feed.element();
    if (!appsrc)
        return;
    const gst::GstRef<GstCaps> caps(gst_video_info_to_caps(m_info));
    const gint64 period = gint64(GST_SECOND / guint64(m_framesPerSecond));
    g_object_set(appsrc, "caps", caps.get(), "min-latency", period, "max-latency", period, nullptr);
    m_formatChanged = false;
}

gst::GstRef<GstBuffer> SyntheticFrameSource::nextBuffer(std::uint64_t frameNumber, bool flash)
{
    if (!m_pool)
        return nullptr;
    GstBuffer* acquired = nullptr;
    GstBufferPoolAcquireParams params{};
    params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
    if (gst_buffer_pool_acquire_buffer(m_pool.get(), &acquired, &params) != GST_FLOW_OK || !acquired) {
        ++m_framesSkipped;
        return nullptr;
    }
    gst::GstRef<GstBuffer> buffer(acquired);
    m_peakInUse = std::max(m_peakInUse, g_atomic_int_get(&counting(m_pool.get())->inUse));

    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, m_info, buffer.get(), GST_MAP_WRITE))
        return nullptr;
    I420Planes planes;
    planes.y = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    planes.u = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1));
    planes.v = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2));
    planes.yStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    planes.uStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1);
    planes.vStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2);
    planes.width = GST_VIDEO_FRAME_WIDTH(&frame);
    planes.height = GST_VIDEO_FRAME_HEIGHT(&frame);
    SyntheticPicture::draw(planes, frameNumber, GST_VIDEO_INFO_FPS_N(m_info), pictureState(buffer.get()), flash);
    if (m_stamped)
        FrameStamp::draw(planes, FrameStamp::now());
    gst_video_frame_unmap(&frame);
    return buffer;
}

void SyntheticFrameSource::replacePool()
{
    releasePool();
    m_pool.reset(GST_BUFFER_POOL(gst_object_ref_sink(g_object_new(pixmoth_counting_pool_get_type(), nullptr))));
    const gst::GstRef<GstCaps> caps(gst_video_info_to_caps(m_info));
    GstStructure* config = gst_buffer_pool_get_config(m_pool.get());
    // Nothing allocated ahead: buffers are made as consumers hold more, up to the bound.
    gst_buffer_pool_config_set_params(
        config, caps.get(), guint(GST_VIDEO_INFO_SIZE(m_info)), 0, guint(maxPooledBuffers()));
    if (!gst_buffer_pool_set_config(m_pool.get(), config) || !gst_buffer_pool_set_active(m_pool.get(), TRUE))
        releasePool();
    m_peakInUse = 0;
}

void SyntheticFrameSource::releasePool()
{
    if (!m_pool)
        return;
    // Buffers still held downstream are freed as they come back.
    gst_buffer_pool_set_active(m_pool.get(), FALSE);
    m_pool.reset();
}

void SyntheticFrameSource::trimPoolIfIdle()
{
    if (!m_pool || m_framesPushed < m_lastTrimFrame + std::uint64_t(trimCheckSeconds * m_framesPerSecond))
        return;
    m_lastTrimFrame = m_framesPushed;
    const int allocated = g_atomic_int_get(&counting(m_pool.get())->allocated);
    if (allocated > m_peakInUse + spareBuffers)
        replacePool();
    m_peakInUse = 0;
}

void SyntheticFrameSource::run(gst::AppSourceFeed::Lock& lock)
{
    using Clock = std::chrono::steady_clock;
    GstElement* appsrc = m_feed.element();
    std::uint64_t frameNumber = 0;
    // Kept across a change of format, so that the stamps go on rising; a new start begins anew.
    FrameTimeline timeline(0);
    while (m_feed.waitForStart(lock)) {
        if (m_formatChanged || !m_pool)
            applyFormatLocked();

        const auto period = std::chrono::nanoseconds(std::chrono::seconds(1)) / m_framesPerSecond;
        const Clock::time_point epoch = Clock::now();
        std::uint64_t tick = 0;
        // Each frame is stamped with the time of its tick, not of its push.
        timeline.restart(std::int64_t(period.count()));
        while (m_feed.feeding() && !m_formatChanged) {
            const bool flash = m_beeps && frameNumber % std::uint64_t(m_framesPerSecond) == 0;
            gst::GstRef<GstBuffer> buffer = nextBuffer(frameNumber, flash);
            const auto runningTime
                = [appsrc] { return appsrc ? gst_element_get_current_running_time(appsrc) : GST_CLOCK_TIME_NONE; };
            // A flash starts its beep at exactly the frame's timestamp.
            const GstClockTime now = m_beeps ? m_beeps->stampFrame(flash && buffer, runningTime) : runningTime();
            if (buffer && GST_CLOCK_TIME_IS_VALID(now)) {
                GST_BUFFER_PTS(buffer.get()) = GstClockTime(timeline.stamp(tick, std::int64_t(now)));
                GST_BUFFER_DTS(buffer.get()) = GST_CLOCK_TIME_NONE;
                GST_BUFFER_DURATION(buffer.get()) = GstClockTime(period.count());
                GST_BUFFER_OFFSET(buffer.get()) = frameNumber;
                if (m_feed.push(lock, std::move(buffer))) {
                    ++frameNumber;
                    ++m_framesPushed;
                }
                trimPoolIfIdle();
            }
            // Keep to the wall clock; when late (a busy machine), skip ticks instead of bursting.
            ++tick;
            const Clock::time_point current = Clock::now();
            Clock::time_point due = epoch + tick * period;
            if (current > due + period) {
                tick = std::uint64_t((current - epoch) / period) + 1;
                due = epoch + tick * period;
            }
            m_feed.waitUntil(lock, due, [this] { return m_formatChanged; });
        }
        // A stopped device holds no frames.
        if (!m_feed.feeding()) {
            releasePool();
            timeline.reset();
        }
    }
}

} // namespace pixmoth::capture::synthetic
