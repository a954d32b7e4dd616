#pragma once

#include <QSize>
#include <atomic>
#include <cstdint>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <vector>

namespace pixmoth::capture {
class PreviewSink;
}

namespace pixmoth::capture::gst {

class PreviewFrameConverter;

// The tee's preview branch:
//   tee → queue (leaky) → videoscale → capsfilter → videoconvert (RGB32) → appsink → attached PreviewSinks
// Frames are scaled to the largest size a shown sink draws them at, and dropped after the queue
// while no sink is shown. Sinks are set on the main thread and fed on the appsink's streaming
// thread, which has no event loop; one mutex guards them and the sizes.
class PreviewBranch final {
public:
    // `sessionRunning` is the owning session's: until it reaches PLAYING frames pass unseen, as
    // live sinks finish their change of state with the first frame.
    explicit PreviewBranch(const std::atomic<bool>& sessionRunning);
    ~PreviewBranch();
    PreviewBranch(const PreviewBranch&) = delete;
    PreviewBranch& operator=(const PreviewBranch&) = delete;

    // Adds the branch's elements to `pipeline` and links them after `tee`; false when an element
    // is missing or does not link (the pipeline is then unusable and dropped by its owner).
    bool build(GstElement* pipeline, GstElement* tee);

    void attach(PreviewSink* sink);
    void detach(PreviewSink* sink);
    void setTarget(PreviewSink* sink, QSize pixels, bool shown);

    // Whether `element` is the branch's queue, whose streaming thread scales and converts.
    bool isQueue(const GstElement* element) const { return element && element == m_queue; }
    // Frames handed to sinks so far; any thread.
    std::uint64_t framesDelivered() const { return m_framesDelivered.load(); }
    // The size frames are scaled to now (empty before the first format); any thread.
    QSize frameSize() const;

private:
    struct Target {
        PreviewSink* sink = nullptr;
        QSize pixels;
        bool shown = true;
    };

    static GstFlowReturn onNewSample(GstAppSink* appsink, gpointer self);
    void deliver(GstSample* sample);
    static GstPadProbeReturn onQueueData(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    // With m_sinksMutex held.
    void updateScaleLocked();

    const std::atomic<bool>& m_sessionRunning;
    // Owned by the pipeline once built.
    GstElement* m_queue = nullptr;
    GstElement* m_scaleFilter = nullptr;

    mutable std::mutex m_sinksMutex;
    std::vector<Target> m_sinks;
    // Guarded by m_sinksMutex: the source's picture size and what the preview is scaled to.
    QSize m_sourceSize;
    QSize m_frameSize;
    // Whether any attached sink is shown; read by the queue's thread.
    std::atomic<bool> m_wanted{ false };
    // Used by the appsink's streaming thread only.
    std::unique_ptr<PreviewFrameConverter> m_converter;
    std::atomic<std::uint64_t> m_framesDelivered{ 0 };
};

} // namespace pixmoth::capture::gst
