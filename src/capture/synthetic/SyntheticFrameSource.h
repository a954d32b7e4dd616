#pragma once

#include "capture/gst/AppSourceFeed.h"
#include "capture/gst/GstRef.h"
#include "capture/sound/BeepSchedule.h"
#include "capture/synthetic/SyntheticPicture.h"

#include <QString>
#include <cstdint>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <memory>
#include <vector>

namespace pixmoth::capture::synthetic {

// A live I420 source of a synthetic device: an appsrc fed by its own thread at the device's rate,
// drawing into buffers from a bounded pool that consumers hold by reference. Every frame differs;
// frames are timestamped with the pipeline's running time. All members are safe to call from any
// thread.
class SyntheticFrameSource {
public:
    // `stamped`: every frame carries the time it was made (FrameStamp). With `beeps`, the picture
    // flashes white once a second and each flash starts a beep.
    SyntheticFrameSource(int width, int height, int framesPerSecond, bool stamped = false,
        std::shared_ptr<sound::BeepSchedule> beeps = nullptr);
    ~SyntheticFrameSource();
    SyntheticFrameSource(const SyntheticFrameSource&) = delete;
    SyntheticFrameSource& operator=(const SyntheticFrameSource&) = delete;

    // The appsrc; this object keeps a reference for its whole life.
    GstElement* element() const { return m_feed.element(); }

    // Takes effect with the next frame; downstream renegotiates to the new caps.
    void setFormat(int width, int height, int framesPerSecond);
    // From the next frame on.
    void setStamped(bool stamped);
    // Frames flow only between start and stop (the pipeline is playing then).
    void start() { m_feed.start(); }
    void stop() { m_feed.stop(); }
    // The device went away: stop and report it on the bus as the source's error (again at a
    // later start: the device is still gone).
    void fail(const QString& message) { m_feed.fail(message); }

    std::uint64_t framesPushed() const;
    // Ticks on which every pooled buffer was still held downstream, so no frame was made.
    std::uint64_t framesSkipped() const;
    // Buffers the pool holds memory for now (those in use and those waiting for reuse).
    int pooledBuffers() const;

    // The bound on buffers in flight: the preview, a recording branch's queue and the encoder's own
    // hold, which grows with the cores the process may use.
    static int maxPooledBuffers();

private:
    void run(gst::AppSourceFeed::Lock& lock);
    void applyFormatLocked();
    gst::GstRef<GstBuffer> nextBuffer(std::uint64_t frameNumber, bool flash);
    void replacePool();
    void releasePool();
    void trimPoolIfIdle();

    std::shared_ptr<sound::BeepSchedule> m_beeps;
    GstVideoInfo* m_info = nullptr;
    gst::GstRef<GstBufferPool> m_pool;
    // Most buffers in use at once since the last trim check, and when that check ran.
    int m_peakInUse = 0;
    std::uint64_t m_lastTrimFrame = 0;

    // From here on guarded by the feed's mutex.
    int m_width;
    int m_height;
    int m_framesPerSecond;
    bool m_stamped;
    bool m_formatChanged = true;
    std::uint64_t m_framesPushed = 0;
    std::uint64_t m_framesSkipped = 0;
    gst::AppSourceFeed m_feed;
};

} // namespace pixmoth::capture::synthetic
